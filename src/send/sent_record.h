#pragma once

#include "journal/sent_json.h"
#include "send/sender.h"

namespace tarvo::send {

// What the journal keeps of a sender's event.
journal::SentRecord sentRecordOf(const Event& event);

} // namespace tarvo::send
