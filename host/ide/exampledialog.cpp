/*
 * Fills a dialog with the details of one example and the text of its project file and the file to
 * open first. The constructor does all the work: it sets up the form, copies the fields into it
 * and loads both files through readContent(). A file that cannot be read shows the reason in place
 * of its text, so the dialog opens in either case.
 */
#include "exampledialog.h"
#include "ui_exampledialog.h"

#include "examplesmodel.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

namespace Ide::Internal {

namespace {

// 1 MiB, counted in bytes and not in characters.
const qint64 MAX_CONTENT_SIZE = 1024 * 1024;

} // namespace

ExampleDialog::ExampleDialog(const ExampleItem &example, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ExampleDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Open Example: %1").arg(example.name));

    QFont titleFont = m_ui->titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    m_ui->titleLabel->setFont(titleFont);
    m_ui->titleLabel->setText(example.name);
    m_ui->descriptionLabel->setText(example.description);
    // Unlike the cards, this enlarges small icons too: 32 by 32 becomes 96 by 96, while 512 by 256
    // becomes 96 by 48.
    m_ui->imageLabel->setPixmap(
        QPixmap::fromImage(ExamplesModel::imageFor(example.imageUrl)
                               .scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

    m_ui->setValue->setText(example.setName);
    m_ui->tagsValue->setText(example.tags.join(QLatin1String(", ")));
    m_ui->projectValue->setText(QDir::toNativeSeparators(example.projectPath));
    m_ui->fileToOpenValue->setText(
        example.fileToOpen.isEmpty() ? tr("(none)") : QDir::toNativeSeparators(example.fileToOpen));
    m_ui->manifestValue->setText(QDir::toNativeSeparators(example.manifestFile));

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_ui->fileToOpenEdit->setFont(fixed);
    m_ui->projectEdit->setFont(fixed);
    m_ui->projectEdit->setPlainText(readContent(example.projectPath));
    // removeTab() takes the page out without deleting it. The tab positions shift, which is why
    // they are looked up with indexOf() each time.
    if (example.fileToOpen.isEmpty()) {
        m_ui->filesTabWidget->removeTab(m_ui->filesTabWidget->indexOf(m_ui->fileToOpenTab));
    } else {
        m_ui->fileToOpenEdit->setPlainText(readContent(example.fileToOpen));
        m_ui->filesTabWidget->setTabText(m_ui->filesTabWidget->indexOf(m_ui->fileToOpenTab),
                                         QFileInfo(example.fileToOpen).fileName());
    }
    m_ui->filesTabWidget->setTabText(m_ui->filesTabWidget->indexOf(m_ui->projectTab),
                                     QFileInfo(example.projectPath).fileName());
    m_ui->filesTabWidget->setCurrentIndex(0);
}

ExampleDialog::~ExampleDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete m_ui;
}

QString ExampleDialog::readContent(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return tr("Cannot read %1: %2").arg(QDir::toNativeSeparators(filePath), file.errorString());
    QString text = QString::fromUtf8(file.read(MAX_CONTENT_SIZE));
    // After a full read of 1048576 bytes, a file of exactly that size is at its end and gets no
    // note; one byte more adds it.
    if (!file.atEnd())
        text += QLatin1Char('\n') + tr("(The file is longer; the rest is not shown.)");
    return text;
}

} // namespace Ide::Internal
