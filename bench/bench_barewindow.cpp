// The baseline of bench_startup: a bare Qt window showing one Chinese label, in the
// application's default font (the desktop's font configuration finds a CJK face for it).
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("欢迎使用"));
    label.show();
    return QApplication::exec();
}
