#include "Unit1/guideview.h"

void GuideView::keepClearOfCorner(const QSize& corner, int height)
{
    // No line runs under the corner: the text area stops above it.
    setViewportMargins(0, 0, 0, height);
    auto* belowVertical = new QWidget(this);
    belowVertical->setFixedHeight(height);
    addScrollBarWidget(belowVertical, Qt::AlignBottom);
    auto* rightOfHorizontal = new QWidget(this);
    rightOfHorizontal->setFixedWidth(corner.width());
    addScrollBarWidget(rightOfHorizontal, Qt::AlignRight);
}
