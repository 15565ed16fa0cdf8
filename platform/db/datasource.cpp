#include <algorithm>

#include "platform/db/table.h"

namespace db {

TDataSource::TDataSource(TTable* dataSet) {
    setDataSet(dataSet);
}

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = nullptr;
    for (TDataLink* link : links_) link->source_ = nullptr;
}

void TDataSource::setDataSet(TTable* ds) {
    if (ds == dataSet_) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = ds;
    if (dataSet_) dataSet_->AddDataSource(this);
    // The controls now show another dataset (or none).
    Notify(TDataEvent::ActiveChanged, nullptr);
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::AddLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    std::erase(links_, link);
}

void TDataSource::Notify(TDataEvent e, const TField* field) {
    // A control may unlink itself while it is told.
    auto copy = links_;
    for (TDataLink* link : copy)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(e, field);
}

bool TDataSource::CommitHeld() {
    // Copy: a refusal's message box runs an event loop in which controls may unlink.
    auto copy = links_;
    for (TDataLink* link : copy)
        if (std::find(links_.begin(), links_.end(), link) != links_.end() && !link->CommitHeld())
            return false;
    return true;
}

bool TDataSource::Edit() {
    if (!dataSet_ || !dataSet_->Active()) return false;
    if (AutoEdit && dataSet_->State() == TDataSetState::dsBrowse) dataSet_->Edit();
    return dataSet_->Editing();
}

TDataLink::~TDataLink() {
    if (source_) source_->RemoveLink(this);
}

void TDataLink::setDataSource(TDataSource* ds) {
    if (ds == source_) return;
    if (source_) source_->RemoveLink(this);
    source_ = ds;
    if (source_) source_->AddLink(this);
}

}  // namespace db
