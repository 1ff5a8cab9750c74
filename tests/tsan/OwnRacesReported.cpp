// A thread writes a plain int and a string and posts a functor that reads
// them on the main thread through Qt's event queue, with nothing of ours
// ordering the two. Built with ThreadSanitizer and the suppressions of every
// test program (tests/tsan.supp), both races must still be reported:
// own-races-reported.sh counts them.
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <string>
#include <thread>

[[gnu::noinline]] void ReadHandedOver(const int &count, const std::string &text)
{
    std::printf("%d %zu\n", count, text.size());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 0;
    std::string text;
    std::thread run([&] {
        count = 7;
        text = "seven pages, well past the short-string buffer";
        QMetaObject::invokeMethod(
            &app,
            [&] {
                ReadHandedOver(count, text);
                app.quit();
            },
            Qt::QueuedConnection);
    });
    app.exec();
    run.join();
    return 0;
}
