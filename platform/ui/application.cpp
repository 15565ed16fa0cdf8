#include "platform/ui/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace ui {
namespace {

std::string& title() {
    static std::string t;
    return t;
}
Application::ErrorReporter& reporter() {
    static Application::ErrorReporter r;
    return r;
}
Application::Confirmer& confirmer() {
    static Application::Confirmer c;
    return c;
}

QWidget* dialogParent() { return QApplication::activeWindow(); }

}  // namespace

const std::string& Application::Title() { return title(); }

void Application::setTitle(std::string t) { title() = std::move(t); }

void Application::HandleException(const std::exception& e) { ShowError(e.what()); }

void Application::ShowError(const std::string& message) {
    if (reporter()) {
        reporter()(Title(), message);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title()), QString::fromStdString(message),
                    QMessageBox::NoButton, dialogParent());
    box.setIcon(QMessageBox::Critical);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool Application::Confirm(const std::string& question) {
    if (confirmer()) return confirmer()(question);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(Title()), QString::fromStdString(question),
                    QMessageBox::NoButton, dialogParent());
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nei"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void Application::setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

void Application::setConfirmer(Confirmer c) { confirmer() = std::move(c); }

}  // namespace ui
