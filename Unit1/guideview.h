#pragma once
// The guide's view: a text browser whose text can be kept clear of a corner of it, where a
// button lies over the view.

#include <QTextBrowser>

class GuideView : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;

    // The text ends `height` above the view's bottom edge; the scroll bars leave the corner of
    // `corner` free.
    void keepClearOfCorner(const QSize& corner, int height);
};
