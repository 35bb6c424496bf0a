#pragma once
// A table column at its designed width, wider where its (translated)
// heading would not fit in the application's font.

#include <string>

#include <QApplication>

#include "helmdeck/gui/widgets/datatable/table_model.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"

namespace helmdeck {

inline TableColumn fitted_column(const std::string& key, const std::string& heading, int designed) {
    return TableColumn{key, heading, caption_fit_width(QApplication::font(), QString::fromStdString(heading), designed)};
}

}  // namespace helmdeck
