#include "helmdeck/app/helmdeck_app.hpp"

namespace helmdeck {

HubServices program_services() {
    // The services of the discovery journal, the candidate pass and the
    // online check are wired here as they become part of the program; an
    // empty entry keeps what needs it out of the window.
    return {};
}

}  // namespace helmdeck
