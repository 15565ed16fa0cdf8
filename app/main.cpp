// Program entry: no command line, no settings; the one main window over the year tables.
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

#include "app/Kespunit.h"
#include "app/glyphs.h"
#include "platform/ui/application.h"
#include "platform/ui/tapplication.h"
#include "platform/ui/translation.h"

int main(int argc, char** argv) {
    ui::TApplication app(argc, argv);
    // Qt's own texts (context menus, the colour dialog) in Bokmål; without the file they stay English.
    ui::InstallTranslation();
    // The title names the running program and captions the error box; it stays out of window captions.
    ui::Application::setTitle("Zadazuru");
    QCoreApplication::setApplicationName(QStringLiteral("Zadazuru"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(glyphs::AppIcon())));
    // Creating the window runs FormCreate; a failure there has been shown and the window opens anyway.
    TKespForm form;
    form.ShowMaximized();
    return app.exec();
}
