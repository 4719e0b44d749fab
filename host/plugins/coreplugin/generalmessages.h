#pragma once

#include "core_global.h"

#include <QObject>
#include <QStringList>

namespace Core::Internal {

// What MessageManager posted, for the host's General Messages pane.
class CORE_EXPORT GeneralMessages : public QObject
{
    Q_OBJECT

public:
    enum class Flag { Silent, Flash, Disrupt };

    static GeneralMessages *instance();
    QStringList messages() const { return m_messages; }
    void write(const QString &message, Flag flag);

signals:
    void written(const QString &message, Core::Internal::GeneralMessages::Flag flag);

private:
    GeneralMessages() = default;

    QStringList m_messages;
};

} // namespace Core::Internal
