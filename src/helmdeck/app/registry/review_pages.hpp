#pragma once
// What the review pages share of the hub beyond their entries: the one
// community outbox of the window and the verification editor's services.

#include "helmdeck/community/observation_outbox.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"

namespace helmdeck {

class HelmdeckApp;

// The window's one observation outbox, made on first use with the
// workspace's journal and folder and kept for the window's life.
ObservationOutbox& community_outbox(HelmdeckApp& hub);

// The verification editor's services over the hub.
VerifyServices verify_services(HelmdeckApp& hub);

}  // namespace helmdeck
