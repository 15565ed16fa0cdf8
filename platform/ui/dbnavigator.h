// The record navigator: ten buttons acting on the data source's dataset.
#pragma once

#include <QWidget>
#include <array>
#include <string>

class QToolButton;

namespace db {
class TDataSource;
}

namespace ui {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    db::TDataSource* DataSource() const;
    void setDataSource(db::TDataSource* ds);
    void setFlat(bool flat);
    // The hints of the ten buttons, left to right.
    void setHints(const std::array<std::string, 10>& hints);
    QToolButton* Button(TNavigateBtn b) const;
    // Runs the button's action as a click does (delete asks first).
    void BtnClick(TNavigateBtn b);
};

}  // namespace ui
