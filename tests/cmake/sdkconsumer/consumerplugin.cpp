#include "consumerplugin.h"

#include <QString>
#include <QtGlobal>

#ifndef QT_CREATOR
#error "add_qtc_plugin did not define QT_CREATOR"
#endif
#ifndef QT_NO_JAVA_STYLE_ITERATORS
#error "add_qtc_plugin did not define QT_NO_JAVA_STYLE_ITERATORS"
#endif
#ifndef QT_NO_CAST_TO_ASCII
#error "add_qtc_plugin did not define QT_NO_CAST_TO_ASCII"
#endif
#ifndef QT_RESTRICTED_CAST_FROM_ASCII
#error "add_qtc_plugin did not define QT_RESTRICTED_CAST_FROM_ASCII"
#endif
#ifndef QT_USE_QSTRINGBUILDER
#error "add_qtc_plugin did not define QT_USE_QSTRINGBUILDER"
#endif
#if !defined(QT_DISABLE_DEPRECATED_BEFORE) || QT_DISABLE_DEPRECATED_BEFORE != 0x050900
#error "add_qtc_plugin did not define QT_DISABLE_DEPRECATED_BEFORE=0x050900"
#endif
#ifndef CONSUMER_LIBRARY
#error "add_qtc_plugin did not define the plug-in's export symbol CONSUMER_LIBRARY"
#endif

// With the SDK's hidden visibility only what is marked for export is seen from outside.
extern "C" int consumerHiddenFunction()
{
    return 1;
}

extern "C" Q_DECL_EXPORT int consumerExportedFunction()
{
    // A sum of strings is a builder here, not a QString.
    const auto sum = QStringLiteral("a") + QStringLiteral("b");
    return QString(sum).size();
}
