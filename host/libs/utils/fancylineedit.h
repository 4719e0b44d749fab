#pragma once

#include "utils_global.h"

#include <QLineEdit>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

namespace Utils {

// A line edit that can act as a filter field: a placeholder text and, while there is
// text, a button on the right that clears it.
class UTILS_EXPORT FancyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FancyLineEdit(QWidget *parent = nullptr);

    void setFiltering(bool on);
    bool isFiltering() const { return m_filtering; }

    // The clear action of the filtering mode; null while filtering is off.
    QAction *clearAction() const { return m_clearAction; }

private:
    void updateClearAction();

    QAction *m_clearAction = nullptr;
    bool m_filtering = false;
};

} // namespace Utils
