// The run's checker gates: which hook groups can produce a message at all.
#include "pycheckers/walk/walker.h"

namespace vexorin {
namespace {

// The number in each array's name is its position in GATE_MESSAGE_TABLE, and a gate opens when at
// least one id in its list is enabled. An id may stand in several lists and then opens all of
// those gates. A hook that gains a message needs the id in the list of its gate, or it will not
// run when that message alone is enabled.
constexpr std::string_view kGate0[] = {"C0301", "C0302", "C0303", "C0304", "C0305", "C0321",
                                       "C0325", "C0327", "C0328", "W0301", "W0311"};
// C2401 stands in lists 1, 2 and 3, so enabling it opens all three. With W2402 alone just gate 1
// opens, and with C2403 alone just gate 3.
constexpr std::string_view kGate1[] = {"C2401", "W2402"};
constexpr std::string_view kGate2[] = {"C2401"};
constexpr std::string_view kGate3[] = {"C2401", "C2403"};
constexpr std::string_view kGate4[] = {"C2801"};
constexpr std::string_view kGate5[] = {"W2101"};
constexpr std::string_view kGate6[] = {"C3001", "C3002"};
constexpr std::string_view kGate7[] = {"W3301"};
constexpr std::string_view kGate8[] = {"W3601"};
constexpr std::string_view kGate9[] = {"W4906"};
constexpr std::string_view kGate10[] = {"E1101", "I1101"};
constexpr std::string_view kGate11[] = {"W4905"};
constexpr std::string_view kGate12[] = {"W4901", "W4904"};
// The next list contains both of these ids, so gate 13 is open whenever gate 12 is. W4902 alone
// opens 13 and leaves 12 closed.
constexpr std::string_view kGate13[] = {"W4901", "W4902", "W4903", "W4904"};
// A broad list: apart from list 16, the lists from 15 to 28 draw their ids from this one. When
// gate 14 is closed, those narrower gates are closed too. An id added to one of them belongs here
// as well, to keep that relation.
constexpr std::string_view kGate14[] = {"E0111", "E0119", "W0101", "W0102", "W0104", "W0105",
                                        "W0106", "W0108", "W0109", "W0122", "W0123", "W0124",
                                        "W0125", "W0126", "W0127", "W0128", "W0129", "W0130",
                                        "W0131", "W0133", "W0134", "W0150", "W0199"};
constexpr std::string_view kGate15[] = {"E0111", "E0119", "W0101", "W0122", "W0123"};
// E0110 is absent from list 14, so this gate can be open while gate 14 is closed.
constexpr std::string_view kGate16[] = {"E0110"};
constexpr std::string_view kGate17[] = {"W0129", "W0199"};
constexpr std::string_view kGate18[] = {"W0127", "W0128"};
constexpr std::string_view kGate19[] = {"W0128"};
constexpr std::string_view kGate20[] = {"W0104", "W0105", "W0106", "W0131", "W0133"};
constexpr std::string_view kGate21[] = {"W0108"};
constexpr std::string_view kGate22[] = {"W0109"};
constexpr std::string_view kGate23[] = {"W0130"};
constexpr std::string_view kGate24[] = {"W0124"};
constexpr std::string_view kGate25[] = {"W0125", "W0126"};
constexpr std::string_view kGate26[] = {"W0102"};
constexpr std::string_view kGate27[] = {"W0101", "W0150"};
// W0101 also stands in lists 14, 15 and 27, so enabling it alone opens four gates.
constexpr std::string_view kGate28[] = {"W0101"};
constexpr std::string_view kGate29[] = {"W0120"};
constexpr std::string_view kGate30[] = {"W0107"};
constexpr std::string_view kGate31[] = {"C0121", "C0123", "R0123", "R0124",
                                        "R0133", "W0143", "W0177"};
constexpr std::string_view kGate32[] = {"C0103", "C0104"};
// Adds three ids to list 32, so C0105 alone opens this gate and leaves 32 closed.
constexpr std::string_view kGate33[] = {"C0103", "C0104", "C0105", "C0131", "C0132"};
// C0112 is shared with the next two lists, so it opens all three gates, while C0114, C0115 and
// C0116 open one each.
constexpr std::string_view kGate34[] = {"C0112", "C0114"};
constexpr std::string_view kGate35[] = {"C0112", "C0115"};
constexpr std::string_view kGate36[] = {"C0112", "C0116"};
constexpr std::string_view kGate37[] = {"W0135"};
// No array has the number 38; the table holds an empty span at that position.
constexpr std::string_view kGate39[] = {"W0716"};
constexpr std::string_view kGate40[] = {"W0601", "W0602", "W0603", "W0604", "W0622"};
constexpr std::string_view kGate41[] = {"W0644"};
constexpr std::string_view kGate42[] = {"W0611", "W0612"};
constexpr std::string_view kGate43[] = {"W0621"};
constexpr std::string_view kGate44[] = {"R0202", "R0203", "W0212"};
// The run from R1701 to R1737 without a gap, 37 ids. Lists 46 to 62 are subsets, so an id new to
// one of them must be added here too, or its narrow gate could open behind a closed broad one.
constexpr std::string_view kGate45[] = {
    "R1701", "R1702", "R1703", "R1704", "R1705", "R1706", "R1707", "R1708", "R1709", "R1710",
    "R1711", "R1712", "R1713", "R1714", "R1715", "R1716", "R1717", "R1718", "R1719", "R1720",
    "R1721", "R1722", "R1723", "R1724", "R1725", "R1726", "R1727", "R1728", "R1729", "R1730",
    "R1731", "R1732", "R1733", "R1734", "R1735", "R1736", "R1737"};
constexpr std::string_view kGate46[] = {"R1707"};
constexpr std::string_view kGate47[] = {"R1702", "R1705"};
constexpr std::string_view kGate48[] = {"R1702", "R1704", "R1733", "R1736"};
constexpr std::string_view kGate49[] = {"R1704"};
constexpr std::string_view kGate50[] = {"R1704", "R1732"};
constexpr std::string_view kGate51[] = {"R1702", "R1703", "R1705", "R1715", "R1720",
                                        "R1723", "R1724", "R1730", "R1731"};
constexpr std::string_view kGate52[] = {"R1719"};
constexpr std::string_view kGate53[] = {"R1702", "R1710", "R1711", "R1732"};
// R1732 opens six gates: 45, 50, 53, 54, 56 and 59.
constexpr std::string_view kGate54[] = {"R1732"};
constexpr std::string_view kGate55[] = {"R1708"};
constexpr std::string_view kGate56[] = {"R1708", "R1717", "R1718", "R1722", "R1725",
                                        "R1728", "R1729", "R1732", "R1734", "R1735"};
constexpr std::string_view kGate57[] = {"R1737"};
constexpr std::string_view kGate58[] = {"R1701", "R1714", "R1716", "R1726", "R1727"};
constexpr std::string_view kGate59[] = {"R1706", "R1709", "R1712", "R1732"};
constexpr std::string_view kGate60[] = {"R1706", "R1709", "R1712"};
constexpr std::string_view kGate61[] = {"R1713"};
constexpr std::string_view kGate62[] = {"R1721", "R1733", "R1736"};
constexpr std::string_view kGate63[] = {"C0117"};
constexpr std::string_view kGate64[] = {"C0200", "C0206", "C0208"};
constexpr std::string_view kGate65[] = {"C0201", "C0207"};
// Shares both ids with list 64, which adds C0200; with C0200 alone, gate 64 opens and this one
// stays closed.
constexpr std::string_view kGate66[] = {"C0206", "C0208"};
constexpr std::string_view kGate67[] = {"C0209"};
constexpr std::string_view kGate68[] = {"W1404"};
constexpr std::string_view kGate69[] = {"W1406"};
constexpr std::string_view kGate70[] = {"W1309"};
constexpr std::string_view kGate71[] = {"W2301"};
constexpr std::string_view kGate72[] = {"R1905"};
constexpr std::string_view kGate73[] = {"C1802"};
// The same single id as list 73, so the two gates open and close together.
constexpr std::string_view kGate74[] = {"C1802"};
// C1804 is in neither of the two lists below, so with it alone this gate is open and both of those
// are closed.
constexpr std::string_view kGate75[] = {"C1803", "C1804", "C1805"};
constexpr std::string_view kGate76[] = {"C1803"};
constexpr std::string_view kGate77[] = {"C1805"};
constexpr std::string_view kGate78[] = {"W1113"};
constexpr std::string_view kGate79[] = {"E1111", "E1128", "W1115"};
constexpr std::string_view kGate80[] = {"R0901", "R0902", "R0903", "R0904", "R0911", "R0912",
                                        "R0913", "R0914", "R0915", "R0916", "R0917"};
constexpr std::string_view kGate81[] = {"R0901", "R0902", "R0903", "R0904"};
constexpr std::string_view kGate82[] = {"R0903", "R0904"};
// W1113 is not in list 80. With W1113 alone, gates 78 and 83 open while 80 stays closed.
constexpr std::string_view kGate83[] = {"R0911", "R0912", "R0913", "R0914",
                                        "R0915", "R0917", "W1113"};
constexpr std::string_view kGate84[] = {"R0911", "R0912", "R0913", "R0914", "R0915"};
constexpr std::string_view kGate85[] = {"R0912", "R0916"};
} // namespace

// Indexed by gate number, so the order of entries must follow the array names. The spans point
// into the constant arrays above, which live as long as the program. The empty spans at 38 and 86
// hold their places so that the later positions do not shift.
const std::array<std::span<const std::string_view>, CheckerGates::kCount> GATE_MESSAGE_TABLE = {
    kGate0,  kGate1,  kGate2,
    kGate3,  kGate4,  kGate5,
    kGate6,  kGate7,  kGate8,
    kGate9,  kGate10, kGate11,
    kGate12, kGate13, kGate14,
    kGate15, kGate16, kGate17,
    kGate18, kGate19, kGate20,
    kGate21, kGate22, kGate23,
    kGate24, kGate25, kGate26,
    kGate27, kGate28, kGate29,
    kGate30, kGate31, kGate32,
    kGate33, kGate34, kGate35,
    kGate36, kGate37, std::span<const std::string_view>(),
    kGate39, kGate40, kGate41,
    kGate42, kGate43, kGate44,
    kGate45, kGate46, kGate47,
    kGate48, kGate49, kGate50,
    kGate51, kGate52, kGate53,
    kGate54, kGate55, kGate56,
    kGate57, kGate58, kGate59,
    kGate60, kGate61, kGate62,
    kGate63, kGate64, kGate65,
    kGate66, kGate67, kGate68,
    kGate69, kGate70, kGate71,
    kGate72, kGate73, kGate74,
    kGate75, kGate76, kGate77,
    kGate78, kGate79, kGate80,
    kGate81, kGate82, kGate83,
    kGate84, kGate85, std::span<const std::string_view>()};

CheckerGates compute_checker_gates(const std::function<bool(std::string_view msgid)>& is_enabled,
                                   bool not_errors_only) {
    CheckerGates gates;
    for (std::size_t g = 0; g < CheckerGates::kCount; ++g) {
        bool open = false;
        // The assignment inside the condition is intended: it leaves `open` true at the first
        // enabled id and false when none is enabled. An empty list never enters the loop, so its
        // gate stays closed.
        for (std::string_view id : GATE_MESSAGE_TABLE[g])
            if ((open = is_enabled(id)))
                break;
        gates.open[g] = open;
    }
    // These two gates do not come from the table, so they are set after the loop, which would
    // overwrite them. R0801 stands in no list, and an errors-only run closes its gate even when
    // the message is enabled.
    gates.open[CheckerGates::kNotErrorsOnly] = not_errors_only;
    gates.open[CheckerGates::kDuplicateCode] = not_errors_only && is_enabled("R0801");
    return gates;
}

} // namespace vexorin
