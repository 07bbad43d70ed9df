// The compiled resources, read back from the executable: the dialog template
// control by control, and the icon's format.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/resource.h"

namespace tarvo::test {
namespace {

// Reads a DLGTEMPLATEEX field by field, as the dialog manager does.
class TemplateReader {
  public:
    // Keeps a pointer into memory it does not own; `size` bounds every read.
    TemplateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Copies the next sizeof(T) bytes with memcpy, so unaligned fields are fine. Past the end it
    // returns a zeroed value but still advances. Example: with size 6 and position 4,
    // read<std::uint32_t>() gives 0 and leaves position at 8, which overrun() then reports.
    template <typename T> T read()
    {
        T value{};
        if (position_ + sizeof(T) <= size_) {
            std::memcpy(&value, data_ + position_, sizeof(T));
        }
        position_ += sizeof(T);
        return value;
    }

    // A sz_Or_Ord field: 0 (none), 0xFFFF and an ordinal, or UTF-16 text.
    std::string nameOrOrdinal()
    {
        // A first word of 0 gives "", because the loop below never runs. 0xFFFF gives '#' and the
        // ordinal, e.g. "#128". Anything else starts the text.
        const auto first = read<std::uint16_t>();
        if (first == 0xFFFF) {
            std::string ordinal(1, '#');
            ordinal.append(std::to_string(read<std::uint16_t>()));
            return ordinal;
        }
        std::string text;
        // Stops at the terminating zero, or once reads have passed the end, since those return 0.
        // Non-ASCII UTF-16 units become '?', which is enough for the ASCII names compared here.
        for (auto c = first; c != 0 && position_ <= size_; c = read<std::uint16_t>()) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }

    // Rounds up to a multiple of 4, counted from the start of the data: 13 becomes 16 and 16 stays
    // 16. Each DLGITEMTEMPLATEEX starts on such a boundary.
    void alignTo4() { position_ = (position_ + 3) & ~std::size_t{3}; }
    // True once any read has gone past `size`, even if later calls kept reading.
    bool overrun() const { return position_ > size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// One control as read from the template. Every field takes part in operator==, and gtest prints
// mismatches through PrintTo.
struct Item {
    std::uint32_t id;
    std::string windowClass;
    std::string text;
    std::int16_t x, y, cx, cy;
    std::uint32_t style;
};

bool operator==(const Item& a, const Item& b)
{
    return a.id == b.id && a.windowClass == b.windowClass && a.text == b.text && a.x == b.x && a.y == b.y &&
           a.cx == b.cx && a.cy == b.cy && a.style == b.style;
}

void PrintTo(const Item& item, std::ostream* out)
{
    *out << "{id " << item.id << ", class " << item.windowClass << ", \"" << item.text << "\", " << item.x
         << "," << item.y << " " << item.cx << "x" << item.cy << ", style 0x" << std::hex << item.style
         << std::dec << "}";
}

// Looks only in the test executable's own module. It returns {nullptr, 0} when the resource is
// absent, so callers must check the pointer before reading.
std::pair<const std::uint8_t*, std::size_t> resource(LPCSTR name, LPCSTR type)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name, type);
    if (info == nullptr) {
        return {nullptr, 0};
    }
    return {static_cast<const std::uint8_t*>(LockResource(LoadResource(module, info))),
            SizeofResource(module, info)};
}

constexpr std::uint32_t childVisible = WS_CHILD | WS_VISIBLE;
// These strings match what nameOrOrdinal returns for the ordinal class atoms 0x80, 0x83 and 0x85.
const char* const button = "#128"; // the predefined classes, by atom
const char* const listBox = "#131";
const char* const comboBox = "#133";

TEST(DialogTemplate, MatchesTheWindowLayout)
{
    const auto [data, size] = resource(MAKEINTRESOURCEA(IDD_MAIN), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    ASSERT_NE(data, nullptr);
    TemplateReader reader(data, size);

    EXPECT_EQ(reader.read<std::uint16_t>(), 1);      // dlgVer
    EXPECT_EQ(reader.read<std::uint16_t>(), 0xFFFF); // signature: extended template
    EXPECT_EQ(reader.read<std::uint32_t>(), 0u);     // helpID
    EXPECT_EQ(reader.read<std::uint32_t>(), 0u);     // exStyle
    EXPECT_EQ(reader.read<std::uint32_t>(),
              static_cast<std::uint32_t>(WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER |
                                         DS_MODALFRAME | DS_SETFONT | DS_3DLOOK));
    // The item count drives the loop below. The four shorts after it are x, y, cx and cy in dialog
    // units.
    const auto itemCount = reader.read<std::uint16_t>();
    EXPECT_EQ(reader.read<std::int16_t>(), 6);
    EXPECT_EQ(reader.read<std::int16_t>(), 18);
    EXPECT_EQ(reader.read<std::int16_t>(), 414);
    EXPECT_EQ(reader.read<std::int16_t>(), 198);
    // The menu, class and title fields come in that fixed order, each a sz_Or_Ord.
    EXPECT_EQ(reader.nameOrOrdinal(), "") << "no menu";
    // Resource compilers store the class name upper-cased; class names are
    // compared without regard to case.
    EXPECT_EQ(lstrcmpiA(reader.nameOrOrdinal().c_str(), "CtlColorClass"), 0);
    EXPECT_EQ(reader.nameOrOrdinal(), "Tarvo");
    // The font fields are present only because DS_SETFONT is set in the style checked above.
    EXPECT_EQ(reader.read<std::uint16_t>(), 8); // point size
    EXPECT_EQ(reader.read<std::uint16_t>(), 0); // weight: normal
    EXPECT_EQ(reader.read<std::uint8_t>(), 0);  // not italic
    EXPECT_EQ(reader.read<std::uint8_t>(), DEFAULT_CHARSET);
    EXPECT_EQ(reader.nameOrOrdinal(), "MS Sans Serif");

    std::vector<Item> items;
    // Stops early on overrun, so a truncated template yields fewer items rather than garbage. The
    // ASSERT after the loop then fails.
    for (int i = 0; i < itemCount && !reader.overrun(); ++i) {
        reader.alignTo4();
        EXPECT_EQ(reader.read<std::uint32_t>(), 0u) << "helpID of item " << i;
        EXPECT_EQ(reader.read<std::uint32_t>(), 0u) << "exStyle of item " << i;
        Item item{};
        item.style = reader.read<std::uint32_t>();
        item.x = reader.read<std::int16_t>();
        item.y = reader.read<std::int16_t>();
        item.cx = reader.read<std::int16_t>();
        item.cy = reader.read<std::int16_t>();
        item.id = reader.read<std::uint32_t>();
        item.windowClass = reader.nameOrOrdinal();
        item.text = reader.nameOrOrdinal();
        // This word is extraCount: 0 means no creation data follows the item.
        EXPECT_EQ(reader.read<std::uint16_t>(), 0) << "creation data of item " << i;
        items.push_back(item);
    }
    ASSERT_FALSE(reader.overrun());

    // Template order is tab order. No LBS_NOTIFY or WS_TABSTOP on the list, no
    // sorting anywhere, and no BS_DEFPUSHBUTTON.
    const std::vector<Item> expected{
        {65535, button, "COM-Port", 8, 8, 72, 32, childVisible | BS_GROUPBOX},
        {IDC_PORT, comboBox, "", 16, 20, 56, 100,
         childVisible | CBS_DROPDOWN | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {IDC_TRAFFIC, listBox, "", 8, 44, 396, 148,
         childVisible | LBS_HASSTRINGS | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER},
        {IDC_START_STOP, button, "Start logging", 96, 20, 104, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
        {IDC_CLEAR, button, "Delete logging", 224, 20, 88, 14, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, button, "Close", 344, 20, 60, 15, childVisible | BS_PUSHBUTTON | WS_TABSTOP},
    };
    // Compares the whole vector, so the count, the order (tab order) and every field must match.
    EXPECT_EQ(items, expected);
}

TEST(ProgramIcon, IsOneImageOf32By32In16Colours)
{
    // The header checked here is three words: reserved, type and count. One 14-byte directory
    // entry follows, hence the minimum of 20 bytes.
    const auto [data, size] = resource(MAKEINTRESOURCEA(IDI_APP), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(size, 6u + 14u);
    TemplateReader reader(data, size);
    EXPECT_EQ(reader.read<std::uint16_t>(), 0); // reserved
    EXPECT_EQ(reader.read<std::uint16_t>(), 1); // icon
    ASSERT_EQ(reader.read<std::uint16_t>(), 1) << "one image";
    EXPECT_EQ(reader.read<std::uint8_t>(), 32);
    EXPECT_EQ(reader.read<std::uint8_t>(), 32);
    EXPECT_EQ(reader.read<std::uint8_t>(), 16) << "colours";
    // The reserved byte of the entry, not checked.
    reader.read<std::uint8_t>();
    EXPECT_EQ(reader.read<std::uint16_t>(), 1); // planes
    EXPECT_EQ(reader.read<std::uint16_t>(), 4); // bits per pixel

    // Also confirms that the system can load the icon, beyond reading its directory.
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP)), nullptr);
}

} // namespace
} // namespace tarvo::test
