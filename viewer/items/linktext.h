#ifndef VELLUM_LINKTEXT_H
#define VELLUM_LINKTEXT_H

#include <QString>
#include <QStringView>

namespace vellum {

// How a link's target is shown to the user (tooltips, messages). A document may give a target of any
// length and content, and the text must stay cheap to build and fit on a screen.
class LinkText
{
public:
    // At most kMaximumLength characters: the start and the end of a longer text with an ellipsis between
    // them. Control characters show as U+FFFD, and the text is broken into lines of kLineLength.
    // The cost does not depend on the length of text.
    static QString elided(QStringView text);

    static constexpr qsizetype kMaximumLength = 240;
    static constexpr qsizetype kLineLength = 80;
};

} // namespace vellum

#endif // VELLUM_LINKTEXT_H
