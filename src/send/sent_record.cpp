#include "send/sent_record.h"

namespace tarvo::send {

journal::SentRecord sentRecordOf(const Event& event)
{
    journal::SentRecord sent;
    sent.id = event.id;
    sent.what = event.outgoing->what;
    if (event.outgoing->to) sent.to = fanet::formatAddress(*event.outgoing->to);
    sent.text = event.outgoing->text;
    sent.ack = event.outgoing->ack;
    sent.command = event.outgoing->command;
    if (!sent.command.empty() && sent.command.back() == '\n') sent.command.pop_back();
    sent.outcome = std::string(outcomeName(event.outcome));
    sent.answer = event.detail;
    return sent;
}

} // namespace tarvo::send
