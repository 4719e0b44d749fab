#pragma once

#include "core_global.h"

#include <QObject>

namespace Core::HelpManager {

// Notifications about the documentation and the example sets of the host.
class CORE_EXPORT Signals : public QObject
{
    Q_OBJECT

public:
    static Signals *instance();

signals:
    void setupFinished();
    void documentationChanged();

private:
    Signals() = default;
};

} // namespace Core::HelpManager
