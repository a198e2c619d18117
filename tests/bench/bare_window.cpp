// The bare window that bench_start measures the module's start against: the
// same toolkit, a window with a list of twelve rows and a button, shown at once.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench_bare_window"));
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    for (int row = 1; row <= 12; ++row)
        list->addItem(QStringLiteral("Строка %1").arg(row));
    layout->addWidget(list);
    layout->addWidget(new QPushButton(QStringLiteral("Кнопка")));
    window.resize(502, 457);
    window.show();
    return app.exec();
}
