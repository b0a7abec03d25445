#include "about.h"

#include "common.h"
#include "multilanguage.h"
#include "productconstants.h"
#include "ui_about.h"

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {

About::Runner& runner()
{
    // A function-local static, created on first use and shared by showAboutWindow and setRunner.
    static About::Runner s_runner;
    return s_runner;
}

} // namespace

About::About(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::About>())
{
    m_ui->setupUi(this);
    // After exec() the dialog frees itself once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    // The 80×80 icon is scaled by the device pixel ratio so it stays sharp on high-density
    // screens.
    m_ui->iconLabel->setPixmap(QGuiApplication::windowIcon().pixmap(QSize(80, 80), devicePixelRatioF()));
    m_ui->lab_copyright->setText(tr("Copyright %1 %2 Marrowby. All rights reserved.")
                                     .arg(QStringLiteral("<font>&#169;</font>"))
                                     .arg(QDate::currentDate().year()));
    m_ui->lab_product->setText(ProductConstants::ProductFullName);
    m_ui->lab_version->setText(tr("Version %1").arg(ProductConstants::ProductVersion));

    connect(m_ui->btnMoreInfo, &QPushButton::clicked, this, &About::on_pushButton_clicked);
}

About::~About() = default;

void About::showAboutWindow()
{
    QPointer<About> box = new About(QApplication::activeWindow());
    if (runner()) {
        runner()(*box);
        // If the runner already had the dialog destroyed, the QPointer is null and this delete
        // does nothing.
        delete box.data();
        return;
    }
    box->exec();
}

About::Runner About::setRunner(Runner newRunner)
{
    // The previous runner is returned so a caller can put it back.
    return std::exchange(runner(), std::move(newRunner));
}

void About::on_pushButton_clicked()
{
    Common::openUrl(QUrl(MultiLanguage::multilingualLink(ProductConstants::ProductHomeUrl)));
}
