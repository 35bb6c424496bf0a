#include "helmdeck/gui/widgets/file_picker.hpp"

#include <QFileDialog>
#include <QStringList>

namespace helmdeck {

QString file_type_filter(const std::vector<FileType>& types) {
    QStringList parts;
    for (const FileType& type : types) parts << type.name + " (" + type.patterns + ")";
    return parts.join(";;");
}

OpenFilePicker native_open_file_picker() {
    return [](QWidget* parent, const QString& title, const std::vector<FileType>& types) -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, QString(), file_type_filter(types));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
}

}  // namespace helmdeck
