/*
 * Keeps the faults in the order they were added and hands out the first that matches a request,
 * under one mutex, so that two requests can't both use up a fault's last turn.
 */
#include "faultlist.h"

namespace ExampleServer::Internal {

void FaultList::add(const Fault &fault)
{
    if (fault.times == 0)
        return;
    QMutexLocker locker(&m_mutex);
    m_faults.append({fault, QRegularExpression(fault.pathPattern), QRegularExpression(fault.queryPattern)});
}

void FaultList::clear()
{
    QMutexLocker locker(&m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultList::take(const QString &path, const QByteArray &target)
{
    QMutexLocker locker(&m_mutex);
    const qsizetype mark = target.indexOf('?');
    const QString query = mark < 0 ? QString() : QString::fromLatin1(target.mid(mark + 1));
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        ActiveFault &active = m_faults[i];
        if (!active.pattern.isValid() || !active.pattern.match(path).hasMatch())
            continue;
        if (!active.fault.queryPattern.isEmpty()
            && (!active.queryPattern.isValid() || !active.queryPattern.match(query).hasMatch()))
            continue;
        // Copied first, because removeAt() ends the entry that active refers to.
        const Fault fault = active.fault;
        // With times at 2, the first match leaves 1 and the second removes the entry. A negative
        // count is not lowered, so that fault stays until clear().
        if (active.fault.times > 0 && --active.fault.times == 0)
            m_faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

} // namespace ExampleServer::Internal
