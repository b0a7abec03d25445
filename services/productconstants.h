#ifndef PRODUCTCONSTANTS_H
#define PRODUCTCONSTANTS_H

#include <QString>

// The edition's product texts, fixed at build time by the edition constant
// (LEAF_SIGHT, CRATE_SIGHT, PARCEL_SIGHT or PAPER_LANE). Read-only for the whole process.
struct ProductConstants
{
    static const QString ProductEditionId;
    static const QString ProductFolderName;
    static const QString ProductAppName;
    static const QString ProductDisplayName;
    static const QString ProductShortName;
    static const QString ProductMakerName;
    static const QString ProductMakerNameLower;
    static const QString ProductMakerDomain;
    static const QString ProductChannel;
    static const QString ProductChannelCode;
    static const QString ProductBundleId;
    static const QString ProductIconPath;
    static const QString ProductIconFile;
    static const QString ProductCopyright;
    static const QString ProductFormatCode;
    static const QString ProductCompanyName;
    static const QString ProductHomeUrl;
    static const QString ProductManualUrl;
    static const QString ProductSupportUrl;
    static const QString ProductFaqUrl;
    static const QString ProductVersion;
    static const QString ProductFullName;
    static const QString ProductCrashReportKey;
    static const QString ProductId;
    // Home-relative folders: each begins and ends with a slash, so home + folder + file name works.
    static const QString ProductConfigDir;
    static const QString ProductLogDir;
    static const QString ProductTempDir;
};

// Service endpoints on the brand's web site. Nothing reads them: the service library forms its own
// update address from the company name.
struct UpdateEndpoints
{
    static const QString BaseUrl;
    static const QString UpdateInformation;
    static const QString Feedback;
    static const QString Statistics;
};

#endif // PRODUCTCONSTANTS_H
