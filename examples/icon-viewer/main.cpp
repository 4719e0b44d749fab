/*
 * Shows the PNGs found under the :/icons resource tree in a grid, one row each, image beside path.
 */
#include <QApplication>
#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    // Must exist before any widget or pixmap is created.
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/128x128/icon-viewer.png")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Icon Viewer"));
    auto layout = new QGridLayout(&window);
    int row = 0;
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // No parent is needed: addWidget hands the label to window, which deletes it.
        auto image = new QLabel;
        image->setPixmap(QPixmap(path));
        layout->addWidget(image, row, 0);
        layout->addWidget(new QLabel(path), row, 1);
        ++row;
    }
    window.show();
    return app.exec();
}
