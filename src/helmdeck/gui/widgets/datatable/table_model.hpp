#pragma once
// The Qt model behind DataTable: the items inserted so far, in display
// order, each pointing at one row of the table's own row list under an
// identity. Items are appended a chunk at a time (one insert signal per
// chunk) and dropped all at once by a reset, never one signal per row.
// Colours come from the rows' tags; the tag configured last wins.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include "helmdeck/datatable/sliced_release.hpp"
#include "helmdeck/datatable/table_rows.hpp"

namespace helmdeck {

struct TableColumn {
    std::string key;
    std::string heading;
    int width = 100;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(QObject* parent, const std::vector<TableColumn>& columns);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Drops every item and the identity map.
    void clear_items();
    // The same, handing the items and the map to `release` to destroy later.
    void retire_items(SlicedRelease& release);
    // Appends items for `rows` (pointers into the table's row list, which
    // must outlive the items); returns how many were appended.
    int append_items(const std::vector<const TableRow*>& rows);

    const TableRow* row_at(int view_row) const;
    const std::string& identity_at(int view_row) const { return items_[static_cast<std::size_t>(view_row)].identity; }
    // The view row of an identity, or -1.
    int view_row_of(const std::string& identity) const;
    // The tags an item carries: its row's own, plus "alt" on every second item.
    const std::vector<std::string>& item_tags(int view_row) const { return items_[static_cast<std::size_t>(view_row)].tags; }

    // Colours of a tag; an invalid colour leaves that role alone.
    void tag_configure(const std::string& tag, const QColor& background, const QColor& foreground = QColor());
    void set_heading(int column, const QString& text);
    QString heading(int column) const;

private:
    struct Item {
        const TableRow* row;
        std::string identity;
        std::vector<std::string> tags;
    };
    struct TagLook {
        int order;
        QColor background, foreground;
    };
    QVariant tag_colour(int view_row, bool background) const;

    const std::vector<TableColumn>& columns_;
    std::vector<QString> headings_;
    std::vector<Item> items_;
    std::map<std::string, int, std::less<>> identities_;
    std::map<std::string, TagLook, std::less<>> tags_;
    std::size_t generated_ = 0;  // counter of identities that the model made up
};

}  // namespace helmdeck
