/*
 * Switches a line edit in and out of filter mode. setFiltering() creates or deletes the clear
 * action, and updateClearAction() shows it only while there is text.
 */
#include "fancylineedit.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

namespace Utils {

FancyLineEdit::FancyLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &FancyLineEdit::updateClearAction);
}

void FancyLineEdit::setFiltering(bool on)
{
    if (on == m_filtering)
        return;
    m_filtering = on;

    if (!on) {
        // Deleting the action also removes it from the line edit; the pointer must be reset
        // because updateClearAction() tests it on later text changes.
        delete m_clearAction;
        m_clearAction = nullptr;
        setPlaceholderText({});
        return;
    }

    const QIcon icon = QIcon::fromTheme(QLatin1String("edit-clear"),
                                        style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_clearAction = addAction(icon, QLineEdit::TrailingPosition);
    m_clearAction->setObjectName(QLatin1String("clearAction"));
    m_clearAction->setToolTip(tr("Clear text"));
    connect(m_clearAction, &QAction::triggered, this, &QLineEdit::clear);
    setPlaceholderText(tr("Filter"));
    // Text may have been entered before filtering was turned on.
    updateClearAction();
}

void FancyLineEdit::updateClearAction()
{
    if (m_clearAction)
        m_clearAction->setVisible(!text().isEmpty());
}

} // namespace Utils
