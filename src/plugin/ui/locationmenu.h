#pragma once

#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QListWidget;
QT_END_NAMESPACE

namespace Quorlet::Internal {

// The context menu of an example list with its one entry, "Open location...", which opens the
// address of every selected row. A row keeps the text of its address in its user role; toUrl
// makes the address of it.
class LocationMenu
{
public:
    // What a list's rows open: only existing local folders, or only web pages.
    enum class Target { Folder, WebPage };

    static void install(QListWidget *list, std::function<QUrl(const QString &)> toUrl,
                        Target target);
};

} // namespace Quorlet::Internal
