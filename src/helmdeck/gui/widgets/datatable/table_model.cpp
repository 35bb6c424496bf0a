/*
 * Presents rows to a Qt view as a flat table, holding for each one an item with a pointer to the
 * row, a unique identity and its tags. The rows themselves are not copied, so they must outlive
 * the items that point at them; clear_items or retire_items has to empty the model before they go.
 * Items arrive in chunks through append_items, which also records each identity's view row so that
 * a selection can be found again. Cell text is read from the row on each request, while colours
 * are looked up from the item's tags.
 */
#include "helmdeck/gui/widgets/datatable/table_model.hpp"

#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {

TableModel::TableModel(QObject* parent, const std::vector<TableColumn>& columns)
    : QAbstractTableModel(parent), columns_(columns) {
    // Shown headings are kept apart from columns_, so set_heading can change one without touching
    // the configured text.
    for (const auto& c : columns_) headings_.push_back(qstr(c.heading));
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Background and foreground are chosen separately, each from the highest-order tag that has a
// valid colour of that kind. With "alt" at order 0 and "done" at order 1, a row carrying both
// takes the background of "done", but the foreground of "alt" if "done" sets none.
QVariant TableModel::tag_colour(int view_row, bool background) const {
    const TagLook* best = nullptr;
    for (const auto& tag : item_tags(view_row)) {
        const auto it = tags_.find(tag);
        if (it == tags_.end()) continue;
        const QColor& c = background ? it->second.background : it->second.foreground;
        if (c.isValid() && (best == nullptr || it->second.order > best->order)) best = &it->second;
    }
    if (best == nullptr) return {};
    return background ? best->background : best->foreground;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return qstr(table_cell_text(*row_at(index.row()), columns_[static_cast<std::size_t>(index.column())].key));
        case Qt::BackgroundRole: return tag_colour(index.row(), true);
        case Qt::ForegroundRole: return tag_colour(index.row(), false);
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return headings_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void TableModel::clear_items() {
    beginResetModel();
    items_.clear();
    identities_.clear();
    endResetModel();
}

// Moves the containers out instead of clearing them, so the items are not destroyed one by one
// inside the reset.
void TableModel::retire_items(SlicedRelease& release) {
    beginResetModel();
    release.add(std::move(items_));
    release.add(std::move(identities_));
    endResetModel();
}

int TableModel::append_items(const std::vector<const TableRow*>& rows) {
    if (rows.empty()) return 0;
    const int first = rowCount();
    // Qt expects the last row inclusive: 3 rows added to 400 are announced as 400 to 402. An empty
    // chunk would give a last row before the first, hence the early return.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (const TableRow* row : rows) {
        const int view_row = static_cast<int>(items_.size());
        std::vector<std::string> tags = row->tags;
        // The position counts from the top of the table, not of the chunk, so stripes run on
        // across chunks.
        if (view_row % 2 == 1) tags.emplace_back("alt");  // the second, fourth... items are striped
        // A taken identity (two rows with one qid) gets one the model makes
        // up, so every row is shown and each can be selected.
        std::string identity = table_row_identity(*row).value_or(std::string());
        // If "Q7" is taken, the next row with it becomes "I1", or "I2" if "I1" is taken too. The
        // counter survives a reset.
        while (identity.empty() || identities_.count(identity) != 0) {
            identity.assign(1, 'I');
            identity += std::to_string(++generated_);
        }
        // Must come before the push, which moves the identity away.
        identities_.emplace(identity, view_row);
        items_.push_back({row, std::move(identity), std::move(tags)});
    }
    endInsertRows();
    return static_cast<int>(rows.size());
}

const TableRow* TableModel::row_at(int view_row) const {
    if (view_row < 0 || view_row >= rowCount()) return nullptr;
    return items_[static_cast<std::size_t>(view_row)].row;
}

int TableModel::view_row_of(const std::string& identity) const {
    const auto it = identities_.find(identity);
    return it == identities_.end() ? -1 : it->second;
}

void TableModel::tag_configure(const std::string& tag, const QColor& background, const QColor& foreground) {
    auto it = tags_.find(tag);
    // The order is fixed when a tag is first configured; configuring it again changes its colours
    // but not its rank.
    if (it == tags_.end()) it = tags_.emplace(tag, TagLook{static_cast<int>(tags_.size()), {}, {}}).first;
    it->second.background = background;
    it->second.foreground = foreground;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TableModel::set_heading(int column, const QString& text) {
    if (column < 0 || column >= columnCount() || headings_[static_cast<std::size_t>(column)] == text) return;
    headings_[static_cast<std::size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TableModel::heading(int column) const {
    return column >= 0 && column < columnCount() ? headings_[static_cast<std::size_t>(column)] : QString();
}

}  // namespace helmdeck
