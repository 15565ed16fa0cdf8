#include "platform/ui/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace ui {

bool InstallTranslation() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QString dir = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../share/kesp/translations"));
    if (!t->load(QStringLiteral("qt_nb"), dir) || !QCoreApplication::installTranslator(t)) {
        delete t;
        return false;
    }
    translator = t;
    return true;
}

}  // namespace ui
