/*
 * Exercises a simulated module's command handling by feeding it bytes one at a time through send,
 * which collects the text the module answers and the transmit commands it passes on. Most tests
 * build a fresh ModuleCommands so no state carries over. The slot tests reuse one module across
 * several sends. They pass a timestamp with each byte and call advance and nextDue to release
 * acknowledgements that are due later.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fanet/encode.h"
#include "sim/module_commands.h"

namespace tarvo::sim {
namespace {

// answers gathers every reply in order; given holds each accepted transmit command without its
// trailing newline, which is why tests compare given[0] + "\n" with the command sent.
struct Exchange {
    std::string answers;
    std::vector<std::string> given;
};

// Every byte of one call gets the same timestamp. A fresh Exchange is returned each time, so a
// reused module's earlier answers are not included.
Exchange send(ModuleCommands& module, std::string_view bytes, std::int64_t nowMs = 0)
{
    Exchange exchange;
    for (const char c : bytes)
        module.take(static_cast<std::uint8_t>(c), nowMs, exchange.answers, exchange.given);
    return exchange;
}

TEST(ModuleCommands, AnswersEachCommandAsTheModuleDoes)
{
    // The length 80 answers too long both with 256 matching digits and with just "00", so the
    // length is judged before the digits are checked.
    const std::string tooLong = "#FNT 3,0,0,0,0,80," + std::string(256, '4') + "\n";
    // Lowercase hex, an extra field after the payload and an empty payload are all accepted. A CR
    // before the newline, a space, a non-hex digit or too few digits make the frame broken. A CR
    // before '#' makes an unknown command. Lines without '#' get no answer at all.
    const struct {
        std::string command;
        std::string answer;
        bool given;
    } cases[] = {
        {"#FNT 3,0,0,0,0,6,0048656C6C6F\n", "#FNR OK\n", true},
        {"#FNT 2,0,0,0,0,7,466F72636C617A\n", "#FNR OK\n", true},
        {"#FNT 3,0,0,0,0,6,0048656c6c6f,1234\n", "#FNR OK\n", true},
        {"#FNT 3,0,0,0,0,0\n", "#FNR OK\n", true},
        {tooLong, "#FNR ERR,33,frm too long\n", false},
        {"#FNT 3,0,0,0,0,80,00\n", "#FNR ERR,33,frm too long\n", false},
        {"#FNT 3,0,0,0,0,6,0048656C6C6G\n", "#FNR ERR,34,frm broken\n", false},
        {"#FNT 3,0,0,0,0,6,0048656C6C\n", "#FNR ERR,34,frm broken\n", false},
        {"#FNT 3,0,0,0,0,6,0048656C6C6F\r\n", "#FNR ERR,34,frm broken\n", false},
        {"#FNT 3,0,0,0,0,6,0048 656C6C6F\n", "#FNR ERR,34,frm broken\n", false},
        {"#FNT 3,0,0\n", "#FNR ERR,30,too short\n", false},
        {"\r#FNT 3,0,0,0,0,6,0048656C6C6F\n", "#FNR ERR,5,unknown command\n", false},
        {"#FNA\n", "#FNA 7F,0001\n", false},
        {"#FNS 46.1,7.2,1000,0,0,0\n", "#FNR OK\n", false},
        {"#FNX\n", "#FNR ERR,6,unknown FN command\n", false},
        {"#DGV\n", "#DGV build-202601010000\n", false},
        {"#DGP 0\n", "#DGR OK\n", false},
        {"noise without a hash\n\n\r\n", "", false},
    };
    for (const auto& c : cases) {
        ModuleCommands module({});
        const Exchange exchange = send(module, c.command);
        EXPECT_EQ(exchange.answers, c.answer) << c.command;
        // ASSERT rather than EXPECT, so given[0] is never read from an empty vector.
        ASSERT_EQ(exchange.given.size(), c.given ? 1U : 0U) << c.command;
        if (c.given) {
            EXPECT_EQ(exchange.given[0] + "\n", c.command);
        }
    }
}

// A payload of exactly kMaxTransmitPayload bytes, encoded by transmitCommand, is accepted. One
// byte more makes the encoder refuse, so the encoder and the module share one limit.
TEST(ModuleCommands, TheLongestFrameFitsAndTheEncoderAgrees)
{
    ModuleCommands module({});
    const std::vector<std::uint8_t> payload(fanet::kMaxTransmitPayload, 0x41);
    fanet::Transmission name;
    name.type = 2;
    const auto command = fanet::transmitCommand(name, payload);
    ASSERT_TRUE(command);
    EXPECT_EQ(send(module, *command).answers, "#FNR OK\n");
    const std::vector<std::uint8_t> over(fanet::kMaxTransmitPayload + 1, 0x41);
    EXPECT_FALSE(fanet::transmitCommand(name, over));
}

TEST(ModuleCommands, AcknowledgedFramesAnswerAfterTheWaitAndHoldTheirSlots)
{
    ModuleCommands::Options options;
    options.nackShare = 0.5;
    options.seed = 4;
    ModuleCommands module(options);
    // The ACK and NACK lines later carry the 11,1FE3 from this command's second and third fields.
    const std::string acked = "#FNT 3,11,1FE3,0,1,1,00\n";
    std::string all;
    for (int i = 0; i < 8; ++i)
        all += send(module, acked, 0).answers;
    std::string eightOks;
    for (int i = 0; i < 8; ++i)
        eightOks += "#FNR OK\n";
    EXPECT_EQ(all, eightOks);
    // Nine: the slots are full until the first acknowledgement is due.
    EXPECT_EQ(send(module, acked, 999).answers, "#FNR ERR,14,tx buffer full\n");
    EXPECT_EQ(send(module, "#FNT 3,0,0,0,0,1,00\n", 999).answers, "#FNR ERR,14,tx buffer full\n");
    // The acknowledgements for frames taken at 0 ms fall due at 1000 ms.
    ASSERT_EQ(module.nextDue(), 1000);
    std::string later;
    // Nothing is released one millisecond early; at 1000 all eight answers come out together.
    module.advance(999, later);
    EXPECT_EQ(later, "");
    module.advance(1000, later);
    int acks = 0;
    int nacks = 0;
    std::size_t start = 0;
    // The loop stops at the last newline, so start reaches later.size() only if no partial line
    // trails.
    for (std::size_t end; (end = later.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line = std::string_view(later).substr(start, end - start);
        acks += line == "#FNR ACK,11,1FE3" ? 1 : 0;
        nacks += line == "#FNR NACK,11,1FE3" ? 1 : 0;
    }
    EXPECT_EQ(start, later.size()) << "whole lines only";
    // Each frame gets exactly one ACK or NACK. With nackShare 0.5 and seed 4, both kinds appear.
    EXPECT_EQ(acks + nacks, 8);
    EXPECT_GT(acks, 0);
    EXPECT_GT(nacks, 0);
    EXPECT_FALSE(module.nextDue());
    // Once the answers are out, the slots are free again.
    EXPECT_EQ(send(module, acked, 1000).answers, "#FNR OK\n");
}

// Eight broadcasts at 0 ms fill the slots until 250 ms: refused at 249, accepted at 250. They
// schedule nothing, so nextDue stays empty.
TEST(ModuleCommands, BroadcastsFreeTheirSlotsAfterTheAirtimeAndAreNeverAcknowledged)
{
    ModuleCommands module({});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(send(module, "#FNT 3,0,0,0,1,1,00\n", 0).answers, "#FNR OK\n");
    EXPECT_EQ(send(module, "#FNT 3,0,0,0,1,1,00\n", 249).answers, "#FNR ERR,14,tx buffer full\n");
    EXPECT_EQ(send(module, "#FNT 3,0,0,0,1,1,00\n", 250).answers, "#FNR OK\n");
    EXPECT_FALSE(module.nextDue());
}

// A 5000-byte line with no newline is dropped without any reply, and the next line is still parsed
// from its start.
TEST(ModuleCommands, AnOverlongLineIsDroppedWholeAndTheNextAnswered)
{
    ModuleCommands module({});
    const Exchange exchange = send(module, std::string(5000, 'x') + "\n#FNA\n");
    EXPECT_EQ(exchange.answers, "#FNA 7F,0001\n");
}

} // namespace
} // namespace tarvo::sim
