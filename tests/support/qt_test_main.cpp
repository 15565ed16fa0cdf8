// Runs a GoogleTest suite inside a QApplication, offscreen unless a platform is chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QtMessageHandler previous = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // The offscreen plugin announces every feature it lacks; that says nothing about the program.
    if (msg.contains(QLatin1String("This plugin does not support"))) return;
    if (previous) previous(type, ctx, msg);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QByteArray dir = QByteArray("/tmp/kesp-runtime-") + QByteArray::number(qint64(getuid()));
        mkdir(dir.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    previous = qInstallMessageHandler(filterMessages);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
