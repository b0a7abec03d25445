#include "dmhelperfunction.h"

#include "dmhelperfunctionmac.h"

namespace Drummel {

void DMHelperFunction::ShowMessageBox(std::string title, std::string message, std::string informativeText,
                                      std::function<void(int)> callback, const std::string& firstButton,
                                      const std::string& secondButton)
{
    DMHelperFunctionMac::ShowMessageBox(title, message, informativeText, std::move(callback), firstButton,
                                        secondButton);
}

void DMHelperFunction::executeOnMainThread(std::function<void()> function)
{
    DMHelperFunctionMac::executeOnMainThread(std::move(function));
}

void DMHelperFunction::deCompressAppPack(const std::string& path, std::function<void(bool)> callback)
{
    DMHelperFunctionMac::deCompressAppPack(path, std::move(callback));
}

void DMHelperFunction::ExitSelf()
{
    DMHelperFunctionMac::ExitSelf();
}

void DMHelperFunction::RunApp(const std::string& path)
{
    DMHelperFunctionMac::RunApp(path);
}

void DMHelperFunction::SetupLanguage()
{
    DMHelperFunctionMac::SetupLanguage();
}

std::string DMHelperFunction::StringOfUpdateTitle()
{
    return DMHelperFunctionMac::StringOfUpdateTitle();
}

std::string DMHelperFunction::StringOfCheckUpdateTitle()
{
    return DMHelperFunctionMac::StringOfCheckUpdateTitle();
}

std::string DMHelperFunction::StringOfCheckUpdateContent()
{
    return DMHelperFunctionMac::StringOfCheckUpdateContent();
}

std::string DMHelperFunction::StringOfUpToDateContent()
{
    return DMHelperFunctionMac::StringOfUpToDateContent();
}

std::string DMHelperFunction::StringOfNoInternetTitle()
{
    return DMHelperFunctionMac::StringOfNoInternetTitle();
}

std::string DMHelperFunction::StringOfNoInternetContent()
{
    return DMHelperFunctionMac::StringOfNoInternetContent();
}

std::string DMHelperFunction::StringOfRestartContent()
{
    return DMHelperFunctionMac::StringOfRestartContent();
}

std::string DMHelperFunction::StringOfDowloadUpdateContent()
{
    return DMHelperFunctionMac::StringOfDowloadUpdateContent();
}

std::string DMHelperFunction::StringOfInstallFailed()
{
    return DMHelperFunctionMac::StringOfInstallFailed();
}

std::string DMHelperFunction::StringOfDownloadTooLarge()
{
    return DMHelperFunctionMac::StringOfDownloadTooLarge();
}

std::string DMHelperFunction::StringOfDownloadTooLargeContent()
{
    return DMHelperFunctionMac::StringOfDownloadTooLargeContent();
}

std::string DMHelperFunction::StringOfDownloadNotSaved()
{
    return DMHelperFunctionMac::StringOfDownloadNotSaved();
}

std::string DMHelperFunction::StringOfDownloadNotSavedContent()
{
    return DMHelperFunctionMac::StringOfDownloadNotSavedContent();
}

std::string DMHelperFunction::StringOfDownloadFolderNotWritableContent()
{
    return DMHelperFunctionMac::StringOfDownloadFolderNotWritableContent();
}

std::string DMHelperFunction::StringOfNoTransfers()
{
    return DMHelperFunctionMac::StringOfNoTransfers();
}

std::string DMHelperFunction::StringOfNoTransfersContent()
{
    return DMHelperFunctionMac::StringOfNoTransfersContent();
}

std::string DMHelperFunction::StringOfCancel()
{
    return DMHelperFunctionMac::StringOfCancel();
}

std::string DMHelperFunction::StringOfRetry()
{
    return DMHelperFunctionMac::StringOfRetry();
}

} // namespace Drummel
