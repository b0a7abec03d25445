#ifndef HOMEMODULECARD_H
#define HOMEMODULECARD_H

#include <QFrame>
#include <QPixmap>
#include <QString>

#include <functional>

// The home page's clickable card of one reader module: the module's icon on a tile, an optional tag
// in a pill, the title, a wrapped subtitle, and an arrow and a blue border while the mouse is over it.
class HomeModuleCard : public QFrame
{
public:
    // The accent colour is accepted for the callers' sake; the card keeps its fixed colours.
    HomeModuleCard(const QString& moduleId, const QString& title, const QString& subtitle,
                   const QColor& accentColor, const QString& tag, QWidget* parent);

    void setClickHandler(std::function<void()> handler);
    void setTag(const QString& tag);

    QString moduleId() const { return m_moduleId; }
    QString tag() const { return m_tag; }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawIcon(QPainter* painter, const QRectF& rect);

private:
    QString m_moduleId;
    QString m_title;
    QString m_subtitle;
    QPixmap m_icon;
    QString m_tag;
    bool m_hovered = false;
    std::function<void()> m_clickHandler;
};

#endif // HOMEMODULECARD_H
