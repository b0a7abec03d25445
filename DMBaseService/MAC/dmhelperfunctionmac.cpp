/*
 * Shows modal alerts, hands work to the main or a global queue through DMDispatchQueue, attaches
 * update disk images and supplies localized texts. ShowMessageBox moves itself to the main thread
 * when called elsewhere, redacts its texts, and runs either the installed presenter or a
 * QMessageBox. It then posts a 0/1 answer to the callback on the main queue. deCompressAppPack
 * copies the current image attacher under its mutex, then on a global queue either calls it or
 * falls back to DMAppDmgPack and opens the mounted folder. Texts come from DULanguageManager's
 * tables by key, or from built-in per-language tables for texts those tables lack.
 */
#include "dmhelperfunctionmac.h"

#include "dmappdmgpack.h"
#include "dmdispatchqueue.h"
#include "dulanguagemanager.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <mutex>

namespace Drummel {
namespace {

// A function-local static, built on first use; an empty function means the real message box is
// used. ShowMessageBox reads it only after moving to the main thread, so it carries no lock.
DMHelperFunctionMac::AlertPresenter& alertPresenter()
{
    static DMHelperFunctionMac::AlertPresenter s_presenter;
    return s_presenter;
}

// Pairs the attacher with its mutex, because setImageAttacher and deCompressAppPack may run on
// different threads.
struct Attacher
{
    std::mutex mutex; // guards the attacher, which any thread may ask for
    DMHelperFunctionMac::ImageAttacher attacher;
};

// A lazy static like alertPresenter; it holds an empty attacher until setImageAttacher installs
// one.
Attacher& imageAttacher()
{
    static Attacher s_attacher;
    return s_attacher;
}

// Looks the key up in the shared string tables on every call and returns it as UTF-8 for the
// std::string interface; the key must be Latin-1.
std::string text(const char* key)
{
    return DULanguageManager::sharedStringForKey(QString::fromLatin1(key)).toStdString();
}

// A text the string tables do not hold, in the current language of the framework's windows; English
// where the table of texts lacks that language.
std::string inWindowLanguage(const QHash<QString, QString>& texts)
{
    // Only an exact match counts, otherwise the English entry is used; if English is missing too
    // the result is empty. E.g. "pt-BR" finds its own entry, while "pt" has none and gets English.
    const QString code = DULanguageManager::sharedObject()->languageCode();
    return texts.value(code, texts.value(QStringLiteral("en"))).toStdString();
}

// The string tables hold no text for a failed installation; the alert's message lives here.
std::string installFailedText()
{
    // Built once on the first call; later calls only look a language up.
    static const QHash<QString, QString> texts{
        {"de", QStringLiteral("Das Update konnte nicht installiert werden. Das Programm läuft weiter; bitte "
                              "versuchen Sie es später erneut.")},
        {"en", QStringLiteral("The update could not be installed. The application keeps running; please try "
                              "again later.")},
        {"es", QStringLiteral("No se pudo instalar la actualización. La aplicación sigue abierta; vuelva a "
                              "intentarlo más tarde.")},
        {"fr", QStringLiteral("La mise à jour n’a pas pu être installée. L’application reste ouverte ; "
                              "veuillez réessayer plus tard.")},
        {"it", QStringLiteral("Impossibile installare l’aggiornamento. L’applicazione resta aperta; riprova "
                              "più tardi.")},
        {"pt-BR",
         QStringLiteral("Não foi possível instalar a atualização. O aplicativo continua aberto; tente "
                        "novamente mais tarde.")},
        {"ja",
         QStringLiteral("アップデートをインストールできませんでした。アプリケーションはこのまま動作します。"
                        "後でもう一度お試しください。")},
    };
    return inWindowLanguage(texts);
}

// Nor for a download stopped at the bound an update may take, one that could not be written, or a check
// or download where no transfer can be made.
enum class DownloadText
{
    // Each title value is paired with a ...Content value for the alert's informative text;
    // FolderNotWritableContent has no title of its own.
    TooLarge,
    TooLargeContent,
    NotSaved,
    NotSavedContent,
    FolderNotWritableContent,
    NoTransfers,
    NoTransfersContent,
};

std::string downloadText(DownloadText which)
{
    // All seven tables are built on the first call, whichever value is asked for, and live until
    // the process ends.
    static const QHash<QString, QString> tooLarge{
        {"de", QStringLiteral("Der Download des Updates wurde angehalten: Es ist größer, als ein Update sein "
                              "darf.")},
        {"en", QStringLiteral("The download of the update was stopped: it is larger than an update may be.")},
        {"es", QStringLiteral("Se detuvo la descarga de la actualización: es más grande de lo que puede ser "
                              "una actualización.")},
        {"fr", QStringLiteral("Le téléchargement de la mise à jour a été arrêté : elle est plus volumineuse "
                              "qu’une mise à jour ne peut l’être.")},
        {"it", QStringLiteral("Il download dell’aggiornamento è stato interrotto: è più grande di quanto "
                              "possa essere un aggiornamento.")},
        {"pt-BR", QStringLiteral("O download da atualização foi interrompido: ela é maior do que uma "
                                 "atualização pode ser.")},
        {"ja", QStringLiteral("アップデートのダウンロードを中止しました。アップデートとして許される大きさを"
                              "超えています。")},
    };
    static const QHash<QString, QString> tooLargeContent{
        {"de", QStringLiteral("Ein Update darf bis zu 4 GB und höchstens die Hälfte des freien "
                              "Speicherplatzes belegen. Geben Sie Speicherplatz frei und versuchen Sie es "
                              "erneut.")},
        {"en", QStringLiteral("An update may take up to 4 GB and no more than half of the free disk space. "
                              "Free some disk space and try again.")},
        {"es", QStringLiteral("Una actualización puede ocupar hasta 4 GB y no más de la mitad del espacio "
                              "libre en el disco. Libere espacio en el disco y vuelva a intentarlo.")},
        {"fr", QStringLiteral("Une mise à jour peut occuper jusqu’à 4 Go et au plus la moitié de l’espace "
                              "disque libre. Libérez de l’espace disque et réessayez.")},
        {"it", QStringLiteral("Un aggiornamento può occupare fino a 4 GB e non più della metà dello spazio "
                              "libero su disco. Libera spazio su disco e riprova.")},
        {"pt-BR", QStringLiteral("Uma atualização pode ocupar até 4 GB e no máximo metade do espaço livre em "
                                 "disco. Libere espaço em disco e tente novamente.")},
        {"ja", QStringLiteral("アップデートが使用できるのは最大 4 GB、かつディスクの空き容量の半分までです。"
                              "ディスクの空き容量を増やしてから、もう一度お試しください。")},
    };
    static const QHash<QString, QString> notSaved{
        {"de", QStringLiteral("Das Update konnte auf diesem Computer nicht gespeichert werden.")},
        {"en", QStringLiteral("The update could not be saved on this computer.")},
        {"es", QStringLiteral("No se pudo guardar la actualización en este equipo.")},
        {"fr", QStringLiteral("La mise à jour n’a pas pu être enregistrée sur cet ordinateur.")},
        {"it", QStringLiteral("Impossibile salvare l’aggiornamento su questo computer.")},
        {"pt-BR", QStringLiteral("Não foi possível salvar a atualização neste computador.")},
        {"ja", QStringLiteral("アップデートをこのコンピュータに保存できませんでした。")},
    };
    static const QHash<QString, QString> notSavedContent{
        {"de", QStringLiteral("Bitte prüfen Sie den freien Speicherplatz und versuchen Sie es erneut.")},
        {"en", QStringLiteral("Please check the free disk space and try again.")},
        {"es", QStringLiteral("Compruebe el espacio libre en el disco y vuelva a intentarlo.")},
        {"fr", QStringLiteral("Vérifiez l’espace disque libre et réessayez.")},
        {"it", QStringLiteral("Controlla lo spazio libero su disco e riprova.")},
        {"pt-BR", QStringLiteral("Verifique o espaço livre em disco e tente novamente.")},
        {"ja", QStringLiteral("ディスクの空き容量を確認してから、もう一度お試しください。")},
    };
    // Where no file can be made in the update folder: free space would not help.
    static const QHash<QString, QString> folderNotWritableContent{
        {"de", QStringLiteral("In den Ordner, in dem Updates gespeichert werden, kann nicht geschrieben "
                              "werden. Bitte prüfen Sie seine Zugriffsrechte und versuchen Sie es erneut.")},
        {"en", QStringLiteral("The folder where updates are saved cannot be written to. Please check its "
                              "permissions and try again.")},
        {"es", QStringLiteral("No se puede escribir en la carpeta donde se guardan las actualizaciones. "
                              "Compruebe sus permisos y vuelva a intentarlo.")},
        {"fr", QStringLiteral("Impossible d’écrire dans le dossier où sont enregistrées les mises à jour. "
                              "Vérifiez ses autorisations et réessayez.")},
        {"it", QStringLiteral("Impossibile scrivere nella cartella in cui vengono salvati gli aggiornamenti. "
                              "Controlla i suoi permessi e riprova.")},
        {"pt-BR", QStringLiteral("Não é possível gravar na pasta onde as atualizações são salvas. Verifique "
                                 "as permissões dela e tente novamente.")},
        {"ja",
         QStringLiteral("アップデートを保存するフォルダに書き込めません。フォルダのアクセス権を確認してから、"
                        "もう一度お試しください。")},
    };
    // Where no transfer can be made at all: neither the server nor the connection is at fault.
    static const QHash<QString, QString> noTransfers{
        {"de", QStringLiteral("Updates können auf diesem Computer weder gesucht noch geladen werden.")},
        {"en", QStringLiteral("Updates cannot be checked or downloaded on this computer.")},
        {"es", QStringLiteral("En este equipo no se pueden buscar ni descargar actualizaciones.")},
        {"fr", QStringLiteral("Les mises à jour ne peuvent être ni recherchées ni téléchargées sur cet "
                              "ordinateur.")},
        {"it", QStringLiteral("Su questo computer non è possibile cercare né scaricare aggiornamenti.")},
        {"pt-BR", QStringLiteral("Não é possível procurar nem baixar atualizações neste computador.")},
        {"ja", QStringLiteral("このコンピュータではアップデートの確認もダウンロードもできません。")},
    };
    static const QHash<QString, QString> noTransfersContent{
        {"de",
         QStringLiteral("Eine Systembibliothek, die Updates benötigen (libcurl), fehlt. Installieren Sie "
                        "sie und versuchen Sie es erneut.")},
        {"en", QStringLiteral("A system library that updates need (libcurl) is missing. Install it, then try "
                              "again.")},
        {"es", QStringLiteral("Falta una biblioteca del sistema que necesitan las actualizaciones (libcurl). "
                              "Instálela y vuelva a intentarlo.")},
        {"fr", QStringLiteral("Une bibliothèque système nécessaire aux mises à jour (libcurl) est absente. "
                              "Installez-la, puis réessayez.")},
        {"it", QStringLiteral("Manca una libreria di sistema necessaria agli aggiornamenti (libcurl). "
                              "Installala e riprova.")},
        {"pt-BR", QStringLiteral("Falta uma biblioteca do sistema de que as atualizações precisam (libcurl). "
                                 "Instale-a e tente novamente.")},
        {"ja", QStringLiteral(
                   "アップデートに必要なシステムライブラリ（libcurl）がありません。インストールしてから、"
                   "もう一度お試しください。")},
    };
    // Every enumerator has its own case and there is no default, so a compiler switch warning can
    // flag a new value left out.
    switch (which) {
    case DownloadText::NoTransfers:
        return inWindowLanguage(noTransfers);
    case DownloadText::NoTransfersContent:
        return inWindowLanguage(noTransfersContent);
    case DownloadText::TooLarge:
        return inWindowLanguage(tooLarge);
    case DownloadText::TooLargeContent:
        return inWindowLanguage(tooLargeContent);
    case DownloadText::NotSaved:
        return inWindowLanguage(notSaved);
    case DownloadText::NotSavedContent:
        return inWindowLanguage(notSavedContent);
    case DownloadText::FolderNotWritableContent:
        return inWindowLanguage(folderNotWritableContent);
    }
    // Reached only for a value outside the enumerators, e.g. one cast from an integer; the caller
    // then gets an empty text.
    return {};
}

// No mounted disk appears by itself on this platform: the desktop's file manager shows the folder.
void showFolder(const std::string& path)
{
    // The URL is built on the calling thread so the lambda carries only a value. Opening it runs
    // later on the main queue, and a failure there only logs a warning, since nothing waits for
    // the result.
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(path));
    DMDispatchQueue::asyncMain([folder] {
        if (!QDesktopServices::openUrl(folder)) {
            IDMLogConfig::Warning("DMHelperFunctionMac: cannot show " + folder.toLocalFile().toStdString());
        }
    });
}

// Runs a blocking QMessageBox for the request and returns the index of the pressed button within
// alert.buttons. Precondition: buttons is non-empty, as constFirst requires; ShowMessageBox
// ensures this by adding the OK text.
int runAlert(const DMAlertRequest& alert)
{
    QMessageBox box;
    // The application's window icon replaces the standard message-box icon when one is set, scaled
    // for the box's pixel ratio.
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        box.setIconPixmap(appIcon.pixmap(QSize(64, 64), box.devicePixelRatioF()));
    }
    box.setWindowTitle(alert.title);
    // Informative texts carry names and versions from outside: never read them as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    // QMessageBox has no format setting for its informative label, so the label is found by object
    // name; if nothing is found, this step is skipped and the label keeps Qt's own format.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QList<QPushButton*> buttons;
    for (const QString& caption : alert.buttons) {
        // One role for all, so the buttons keep the caller's order on every desktop.
        buttons.append(box.addButton(caption, QMessageBox::ActionRole));
    }
    // The first button takes Enter and also answers Escape or closing the window, so dismissing
    // the box counts as the first choice.
    box.setDefaultButton(buttons.constFirst());
    box.setEscapeButton(buttons.constFirst());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // A null or foreign clickedButton gives -1 from indexOf, which maps to 0, the first button.
    // E.g. with buttons [Retry, Cancel] and Cancel clicked, the result is 1.
    const int pressed = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return pressed < 0 ? 0 : pressed;
}

} // namespace

// Shows an alert with up to two buttons and reports 0 for the first button and 1 for any other.
// The answer is always posted, so the callback runs after this call returns, even on the main
// thread.
void DMHelperFunctionMac::ShowMessageBox(const std::string& title, const std::string& message,
                                         const std::string& informativeText,
                                         std::function<void(int)> callback, const std::string& firstButton,
                                         const std::string& secondButton)
{
    if (!DMDispatchQueue::isMainThread()) {
        // A modal alert blocks the thread it runs on and needs the GUI thread's widgets.
        IDMLogConfig::Warning(
            "DMHelperFunctionMac carries an alert asked for off the main thread to the main thread");
        // Captures copies of all the texts, because the referenced strings need not outlive this
        // call; the callback is moved into the repeated call.
        DMDispatchQueue::asyncMain([=]() mutable {
            ShowMessageBox(title, message, informativeText, std::move(callback), firstButton, secondButton);
        });
        return;
    }

    // Texts that carry an error or an address show no user information of it.
    DMAlertRequest alert{QString::fromStdString(IDMLogConfig::Redacted(title)),
                         QString::fromStdString(IDMLogConfig::Redacted(message)),
                         QString::fromStdString(IDMLogConfig::Redacted(informativeText)),
                         {}};
    // Empty captions are dropped. With an empty first button and a non-empty second, the second
    // becomes index 0 and is reported as 0.
    if (!firstButton.empty()) {
        alert.buttons.append(QString::fromStdString(firstButton));
    }
    if (!secondButton.empty()) {
        alert.buttons.append(QString::fromStdString(secondButton));
    }
    // When no caption is given, a single OK button keeps the list non-empty for runAlert.
    if (alert.buttons.isEmpty()) {
        alert.buttons.append(QString::fromStdString(text("DU_C_OK")));
    }

    // An installed presenter replaces the box entirely, and its returned index goes through the
    // same mapping below.
    const int pressed = alertPresenter() ? alertPresenter()(alert) : runAlert(alert);
    // Any index other than 0 becomes 1, so a presenter returning 5 or -1 reads as the second
    // button.
    const int answer = pressed == 0 ? 0 : 1;
    // Posting runs the callback from the event loop after exec has returned; an empty callback is
    // tolerated.
    DMDispatchQueue::asyncMain([callback = std::move(callback), answer] {
        if (callback) {
            callback(answer);
        }
    });
}

// Always posts, even from the main thread, so the function runs later; an empty function is
// dropped without posting.
void DMHelperFunctionMac::executeOnMainThread(std::function<void()> function)
{
    if (function) {
        DMDispatchQueue::asyncMain(std::move(function));
    }
}

void DMHelperFunctionMac::deCompressAppPack(const std::string& path, std::function<void(bool)> callback)
{
    // Copies the attacher under the lock and uses the copy without holding it, so a later
    // setImageAttacher does not affect this call.
    ImageAttacher attacher;
    {
        Attacher& current = imageAttacher();
        const std::lock_guard<std::mutex> lock(current.mutex);
        attacher = current.attacher;
    }
    // Wraps the callback so an empty one is tolerated; every outcome, from either attacher, goes
    // through report.
    auto report = [callback = std::move(callback)](bool attached) {
        if (callback) {
            callback(attached);
        }
    };
    // Attaching runs on a global queue. report is not posted to the main queue here, so the
    // callback runs on whatever thread the attacher or DMAppDmgPack reports from.
    DMDispatchQueue::asyncGlobal(
        [path, attacher = std::move(attacher), report = std::move(report)]() mutable {
            if (!attacher) {
                // The disk-image tool; the mounted image stays for the user, so nothing keeps it.
                DMAppDmgPack::loadDmgPackWithFile(
                    path, nullptr,
                    [report = std::move(report)](std::shared_ptr<const IDMError> error,
                                                 std::shared_ptr<DMAppDmgPack> image) {
                        // The folder is shown only when there is no error and an image was
                        // returned; success is reported from the error alone.
                        if (!error && image) {
                            showFolder(image->diskPath());
                        }
                        report(!error);
                    });
                return;
            }
            // An installed attacher receives the path and report and must call report itself.
            attacher(path, std::move(report));
        });
}

void DMHelperFunctionMac::ExitSelf()
{
    // On the main thread the exit is requested directly; elsewhere the same call is posted to the
    // main queue. Either way the exit code is 0.
    if (DMDispatchQueue::isMainThread()) {
        QCoreApplication::exit(0);
        return;
    }
    DMDispatchQueue::asyncMain([] { QCoreApplication::exit(0); });
}

// Does nothing on this platform; the path is ignored.
void DMHelperFunctionMac::RunApp(const std::string&) {}

// Does nothing; the texts follow DULanguageManager's current language at each lookup.
void DMHelperFunctionMac::SetupLanguage() {}

// Each string getter looks its text up on every call, so a change of language shows in the next
// text asked for.
std::string DMHelperFunctionMac::StringOfUpdateTitle()
{
    return text("DU_C_SoftwareUpdate");
}

std::string DMHelperFunctionMac::StringOfCheckUpdateTitle()
{
    return text("DU_CU_NoNewTitle");
}

std::string DMHelperFunctionMac::StringOfCheckUpdateContent()
{
    return text("DU_CU_Checking");
}

std::string DMHelperFunctionMac::StringOfUpToDateContent()
{
    return text("DU_CU_NoNewContent");
}

std::string DMHelperFunctionMac::StringOfNoInternetTitle()
{
    return text("DU_CU_NoInternetTitle");
}

std::string DMHelperFunctionMac::StringOfNoInternetContent()
{
    return text("DU_CU_NoInternetContent");
}

std::string DMHelperFunctionMac::StringOfRestartContent()
{
    return text("DU_P_RestartTipContent");
}

std::string DMHelperFunctionMac::StringOfDowloadUpdateContent()
{
    return text("DU_P_DowloadContent");
}

// Comes from the built-in table rather than a key, so it follows languageCode, with English as the
// fallback.
std::string DMHelperFunctionMac::StringOfInstallFailed()
{
    return installFailedText();
}

std::string DMHelperFunctionMac::StringOfDownloadTooLarge()
{
    return downloadText(DownloadText::TooLarge);
}

std::string DMHelperFunctionMac::StringOfDownloadTooLargeContent()
{
    return downloadText(DownloadText::TooLargeContent);
}

std::string DMHelperFunctionMac::StringOfDownloadNotSaved()
{
    return downloadText(DownloadText::NotSaved);
}

std::string DMHelperFunctionMac::StringOfDownloadNotSavedContent()
{
    return downloadText(DownloadText::NotSavedContent);
}

std::string DMHelperFunctionMac::StringOfDownloadFolderNotWritableContent()
{
    return downloadText(DownloadText::FolderNotWritableContent);
}

std::string DMHelperFunctionMac::StringOfNoTransfers()
{
    return downloadText(DownloadText::NoTransfers);
}

std::string DMHelperFunctionMac::StringOfNoTransfersContent()
{
    return downloadText(DownloadText::NoTransfersContent);
}

std::string DMHelperFunctionMac::StringOfCancel()
{
    return text("DU_C_Cancel");
}

std::string DMHelperFunctionMac::StringOfRetry()
{
    return text("DU_CU_Retry");
}

// Shows, raises and activates the window first, then centres its frame, title bar included, in the
// screen's available area. A window with no screen keeps its place; window must not be null.
void DMHelperFunctionMac::bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    if (QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

DMHelperFunctionMac::AlertPresenter DMHelperFunctionMac::setAlertPresenter(AlertPresenter presenter)
{
    // Swaps in the new presenter and returns the old one so it can be restored later; unlike
    // setImageAttacher, no lock is taken.
    return std::exchange(alertPresenter(), std::move(presenter));
}

DMHelperFunctionMac::ImageAttacher DMHelperFunctionMac::setImageAttacher(ImageAttacher attacher)
{
    // Swaps under the same mutex deCompressAppPack copies under, so a copy sees either the old
    // attacher or the new one, never a half-written one.
    Attacher& current = imageAttacher();
    const std::lock_guard<std::mutex> lock(current.mutex);
    return std::exchange(current.attacher, std::move(attacher));
}

} // namespace Drummel
