/*
 * Under Qt 5 makes the locale codec UTF-8; under Qt 6 does nothing.
 */
#include "apply/filenames.h"

#include <QtGlobal>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

void UseUtf8FileNames()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
}
