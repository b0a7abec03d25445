#include "dmdeviceidentifier.h"
#include "idmappsettings.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <mutex>

namespace Drummel {
namespace {

// Fixed for all time: changing it would make every computer look new to the update endpoint.
const char kSalt[] = "Drummel.DMBaseService.device_id";

std::mutex s_storeMutex; // makes creating the stored identifier happen once

} // namespace

const char* const DMDeviceIdentifier::SettingsKey = "DMDeviceIdentifierKey";

std::string DMDeviceIdentifier::DeviceId()
{
    return DeviceIdFor(QSysInfo::machineUniqueId().toStdString());
}

std::string DMDeviceIdentifier::DeviceIdFor(const std::string& machineId)
{
    if (!machineId.empty()) {
        // The machine id is the key, as for application-specific machine ids: the result cannot be
        // turned back into it, and other programs' derived ids do not match ours.
        return QMessageAuthenticationCode::hash(QByteArray(kSalt), QByteArray::fromStdString(machineId),
                                                QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }
    static const QRegularExpression stored(QStringLiteral("^[0-9a-f]{32}$"));
    const std::lock_guard<std::mutex> lock(s_storeMutex);
    const auto settings = IDMAppSettings::Shared();
    const std::string current = settings->GetString(SettingsKey);
    if (stored.match(QString::fromStdString(current)).hasMatch()) {
        return current;
    }
    const std::string made = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    settings->SetString(made, SettingsKey);
    settings->Save();
    return made;
}

} // namespace Drummel
