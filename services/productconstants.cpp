/*
 * Defines the product's identity strings for one edition chosen at build time. Preprocessor macros
 * pick the edition's folder, names, icon, format code and product id. The full name, web addresses
 * and application-support paths are then built from these macros by concatenating adjacent string
 * literals. Every value is a namespace-scope const QString fixed at compile time. The
 * update-service endpoints sit beside them and do not depend on the edition.
 */
#include "productconstants.h"

// The web addresses use the reserved ".example" top-level domain: they are placeholders until the
// maker's real site is known.
#define LEAF_MAKER "Marrowby"
#define LEAF_MAKER_LOWER "marrowby"
#define LEAF_DOMAIN "www.marrowby.example"

#if defined(CRATE_SIGHT)
#define LEAF_EDITION_ID "CRATE_SIGHT"
#define LEAF_FOLDER "CrateSight"
#define LEAF_SHORT "Crate Sight"
#define LEAF_SLUG "crate-sight"
#define LEAF_ICON "pst_icon.icns"
#define LEAF_FORMAT "PST"
#define LEAF_PRODUCT_ID "10026"
#elif defined(PARCEL_SIGHT)
#define LEAF_EDITION_ID "PARCEL_SIGHT"
#define LEAF_FOLDER "ParcelSight"
#define LEAF_SHORT "Parcel Sight"
#define LEAF_SLUG "parcel-sight"
#define LEAF_ICON "dat_icon.icns"
#define LEAF_FORMAT "DAT"
#define LEAF_PRODUCT_ID "10027"
#elif defined(PAPER_LANE)
#define LEAF_EDITION_ID "PAPER_LANE"
#define LEAF_FOLDER "PaperLane"
#define LEAF_SHORT "Paper Lane"
#define LEAF_SLUG "paper-lane"
#define LEAF_ICON "paperlane_icon.icns"
#define LEAF_FORMAT "ALL"
#define LEAF_PRODUCT_ID "10028"
#else
#define LEAF_EDITION_ID "LEAF_SIGHT"
#define LEAF_FOLDER "LeafSight"
#define LEAF_SHORT "Leaf Sight"
#define LEAF_SLUG "leaf-sight"
#define LEAF_ICON "wpd_icon.icns"
#define LEAF_FORMAT "WPD"
#define LEAF_PRODUCT_ID "10025"
#endif

// The adjacent literals join at compile time into one literal: maker, one space, short name.
#define LEAF_FULL LEAF_MAKER " " LEAF_SHORT
#define LEAF_SUPPORT "https://" LEAF_DOMAIN "/support/" LEAF_SLUG "/"
// Begins with "/", so the directories below are absolute paths under the root Library folder. Each
// of them ends in "/", so a file name can be appended directly.
#define LEAF_HOME_DIR "/Library/Application Support/" LEAF_MAKER "/" LEAF_FOLDER "/"

const QString ProductConstants::ProductEditionId = QStringLiteral(LEAF_EDITION_ID);
const QString ProductConstants::ProductFolderName = QStringLiteral(LEAF_FOLDER);
const QString ProductConstants::ProductAppName = QStringLiteral(LEAF_FULL);
const QString ProductConstants::ProductDisplayName = QStringLiteral(LEAF_FULL);
const QString ProductConstants::ProductShortName = QStringLiteral(LEAF_SHORT);
const QString ProductConstants::ProductMakerName = QStringLiteral(LEAF_MAKER);
const QString ProductConstants::ProductMakerNameLower = QStringLiteral(LEAF_MAKER_LOWER);
const QString ProductConstants::ProductMakerDomain = QStringLiteral(LEAF_DOMAIN);
const QString ProductConstants::ProductChannel = QStringLiteral("WEBSITE");
const QString ProductConstants::ProductChannelCode = QStringLiteral("5000");
// The last part of the bundle id is the edition's folder name, so each edition gets its own id.
const QString ProductConstants::ProductBundleId = QStringLiteral("example.marrowby." LEAF_FOLDER);
// LEAF_SOURCE_DIR must expand to a string literal for this concatenation to compile; the path
// points into the source tree.
const QString ProductConstants::ProductIconPath = QStringLiteral(LEAF_SOURCE_DIR "/main/img/icons/" LEAF_ICON);
const QString ProductConstants::ProductIconFile = QStringLiteral(LEAF_ICON);
// "&copy;" is an HTML entity; it shows as the sign only where the string is rendered as rich text.
const QString ProductConstants::ProductCopyright =
    QStringLiteral("Copyright &copy; 2026 " LEAF_MAKER ". All rights reserved.");
const QString ProductConstants::ProductFormatCode = QStringLiteral(LEAF_FORMAT);
const QString ProductConstants::ProductCompanyName = QStringLiteral(LEAF_MAKER);
const QString ProductConstants::ProductHomeUrl = QStringLiteral("https://" LEAF_DOMAIN "/" LEAF_SLUG "/");
const QString ProductConstants::ProductManualUrl = QStringLiteral("https://" LEAF_DOMAIN "/guide/" LEAF_SLUG "/");
const QString ProductConstants::ProductSupportUrl = QStringLiteral(LEAF_SUPPORT);
// The FAQ and support constants share one address.
const QString ProductConstants::ProductFaqUrl = QStringLiteral(LEAF_SUPPORT);
// Every edition reports the same version.
const QString ProductConstants::ProductVersion = QStringLiteral("5.0.0");
const QString ProductConstants::ProductFullName = QStringLiteral(LEAF_FULL);
const QString ProductConstants::ProductCrashReportKey = QString();
const QString ProductConstants::ProductId = QStringLiteral(LEAF_PRODUCT_ID);
const QString ProductConstants::ProductConfigDir = QStringLiteral(LEAF_HOME_DIR "Config/");
const QString ProductConstants::ProductLogDir = QStringLiteral(LEAF_HOME_DIR "Log/");
const QString ProductConstants::ProductTempDir = QStringLiteral(LEAF_HOME_DIR "Temp/");

// The endpoints spell out the host in full rather than build on BaseUrl, so a change of host means
// editing each one.
const QString UpdateEndpoints::BaseUrl = QStringLiteral("https://www.halvern.example/");
const QString UpdateEndpoints::UpdateInformation = QStringLiteral("https://www.halvern.example/API/update_information/");
const QString UpdateEndpoints::Feedback = QStringLiteral("https://www.halvern.example/API/feedback/");
const QString UpdateEndpoints::Statistics = QStringLiteral("https://www.halvern.example/API/statistics/");
