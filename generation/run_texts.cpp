// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/run_texts.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "generation/decimal_text.h"
#include "generation/kind_selection.h"
#include "generation/paper_text.h"

namespace morvex {

namespace {

// The staging file's lines in order, as views into its bytes; a read past the last line gives
// an empty text. A paper of 1000 variants has 14000 of them, most under eight bytes. Finding
// each line's end from the last one's would chain every load to the one before; instead the
// line feeds of 64 bytes at a time are marked in one word, whose bits are then taken in turn.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : text_(text.data()), size_(text.size()), feeds_(FeedsAt(0)) {}

    std::string_view Next() {
        // Empty at the end of the bytes, never a view of nothing elsewhere.
        if (next_ == size_) return {text_ + size_, 0};
        while (feeds_ == 0) {
            block_ += kBlock;
            if (block_ >= size_) {
                // The last line has no line feed: it runs to the end.
                return Line(size_, size_);
            }
            feeds_ = FeedsAt(block_);
        }
        const std::size_t feed = block_ + static_cast<std::size_t>(std::countr_zero(feeds_));
        feeds_ &= feeds_ - 1;
        return Line(feed, feed + 1);
    }

    // Where the bytes end, for a reader of the returned lines that copies in whole words.
    const char* End() const { return text_ + size_; }

private:
    static constexpr std::size_t kBlock = 64;

    std::string_view Line(std::size_t lineEnd, std::size_t next) {
        std::string_view line(text_ + next_, lineEnd - next_);
        next_ = next;
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    // A bit for every line feed among the bytes from at, the lowest bit for the first byte.
    std::uint64_t FeedsAt(std::size_t at) const {
        const char* from = text_ + at;
        std::uint64_t feeds = 0;
#if defined(__SSE2__)
        if (size_ - at >= kBlock) {
            const __m128i lineFeeds = _mm_set1_epi8('\n');
            for (std::size_t i = 0; i < kBlock; i += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                const auto found = static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
                feeds |= static_cast<std::uint64_t>(found) << i;
            }
            return feeds;
        }
#endif
        const std::size_t count = size_ - at < kBlock ? size_ - at : kBlock;
        for (std::size_t i = 0; i < count; ++i) {
            feeds |= static_cast<std::uint64_t>(from[i] == '\n') << i;
        }
        return feeds;
    }

    const char* text_;
    std::size_t size_;
    std::size_t next_ = 0;   // where the next line starts
    std::size_t block_ = 0;  // the start of the 64 bytes that feeds_ marks
    std::uint64_t feeds_;    // the line feeds of that block not yet taken
};

// A cell's text of up to this many bytes is copied as one block of this size where the staged
// bytes reach that far (the copy's tail is overwritten by what follows), rather than by a
// library call for a handful of bytes.
constexpr std::size_t kShortCell = 16;

// Fixed pieces of the table joined and padded to a whole number of bytes that one store moves:
// each is copied whole and the end moved by its own length, the padding being overwritten by
// what follows (the table's block keeps kStoreSlack bytes spare for the last one).
template <std::size_t Width>
struct FixedPiece {
    std::array<char, Width> bytes{};
    std::size_t size = 0;
};

template <std::size_t Width, class... Texts>
constexpr FixedPiece<Width> Joined(const Texts&... texts) {
    FixedPiece<Width> piece;
    for (const std::string_view text : {std::string_view(texts)...}) {
        for (const char c : text) piece.bytes[piece.size++] = c;
    }
    return piece;
}

template <std::size_t Width>
inline char* PutPiece(char* at, const FixedPiece<Width>& piece) {
    std::memcpy(at, piece.bytes.data(), Width);
    return at + piece.size;
}

constexpr std::size_t kStoreSlack = 32;

// "<tr>" and the answer row's lead up to its number; the lead's end; a cell's start and end; the
// row's end.
constexpr auto kAnswerRowStart = Joined<32>(paper::kRowStart, paper::kAnswerLeadCellStart);
constexpr auto kAnswerLeadEnd = Joined<16>(paper::kAnswerLeadCellEnd);
constexpr auto kCellOpen = Joined<8>(paper::kCellStart);
constexpr auto kCellClose = Joined<8>(paper::kCellEnd);
constexpr auto kRowClose = Joined<8>(paper::kRowEnd);
static_assert(kAnswerRowStart.size <= 32 && kAnswerLeadEnd.size <= 16 && kCellOpen.size <= 8 &&
              kCellClose.size <= 8 && kRowClose.size <= 8);

}  // namespace

VariantTexts BuildVariants(const KindSelection& selection, std::int32_t count,
                           RandomSource& random, char decimalSeparator) {
    const std::size_t variants = count > 0 ? static_cast<std::size_t>(count) : 0;
    const auto tasks = static_cast<std::size_t>(TickedKindCount(selection));

    // Room for the longest form of every line, a variant at a time.
    using paper::kLineEnd;
    const std::size_t variantRoom = paper::kVariantHeadingStart.size + kLongestWhole +
                                    paper::kVariantHeadingEnd.size +
                                    tasks * (kLongestStatement + kLineEnd.size);
    const std::size_t variantAnswersRoom = tasks * (kLongestAnswer + kLineEnd.size);
    VariantTexts texts{
        TextBlock(paper::kOpeningBlock.size + variants * variantRoom + paper::kVariantsEnd.size),
        TextBlock(variants * variantAnswersRoom),
    };
    TextBlock& paperText = texts.paper;
    TextBlock& answers = texts.answers;

    paperText.Put(paper::kOpeningBlock);
    // With the program's own stream the draws are inlined into the task writers; any other
    // source (a test's script) is called through its interface.
    //
    // Each variant is written through two local cursors, its whole room asked for first: a
    // block's end kept in memory would be stored and loaded again around every byte stored
    // through a char pointer, which might alias it.
    auto writeVariants = [&](auto& source) {
        for (std::int32_t v = 1; v <= count; ++v) {
            char* line = paperText.End(variantRoom);
            char* answer = answers.End(variantAnswersRoom);
            line = task_detail::Put(line, paper::kVariantHeadingStart);
            line = WriteWhole(line, v);
            line = task_detail::Put(line, paper::kVariantHeadingEnd);
            std::int32_t runningNumber = 0;
            for (int n = 1; n <= kKindCount; ++n) {
                if (!selection[static_cast<std::size_t>(n - 1)]) continue;
                ++runningNumber;
                const TaskTextEnds ends = WriteTask(static_cast<TaskKind>(n), runningNumber,
                                                    source, decimalSeparator, line, answer);
                line = task_detail::Put(ends.statement, kLineEnd);
                answer = task_detail::Put(ends.answer, kLineEnd);
            }
            paperText.MoveEnd(line);
            answers.MoveEnd(answer);
        }
    };
    if (auto* stream = dynamic_cast<RandomStream*>(&random)) {
        writeVariants(*stream);
    } else {
        writeVariants(random);
    }
    paperText.Put(paper::kVariantsEnd);
    return texts;
}

TextBlock BuildAnswerTable(std::int32_t count, int taskCells, std::string_view staged) {
    const std::size_t rows = count >= 0 ? static_cast<std::size_t>(count) + 1 : 0;
    const auto cells = static_cast<std::size_t>(taskCells);
    // The cells hold no more than the staged bytes they are cut from.
    TextBlock table(
        paper::kTableStart.size +
        rows * (paper::kRowStart.size + paper::kRowEnd.size + paper::kHeadingLeadCell.size +
                paper::kAnswerLeadCellStart.size + kLongestWhole + paper::kAnswerLeadCellEnd.size +
                cells * (paper::kHeadingCellStart.size + kLongestWhole + paper::kCellEnd.size)) +
        staged.size() + paper::kTableEnd.size + paper::kPageEnd.size + kStoreSlack);

    LineReader reader(staged);
    table.Put(paper::kTableStart);
    if (count >= 0) {
        table.Put(paper::kRowStart);
        table.Put(paper::kHeadingLeadCell);
        for (int i = 1; i <= taskCells; ++i) {
            table.Put(paper::kHeadingCellStart);
            table.PutWhole(i);
            table.Put(paper::kCellEnd);
        }
        table.Put(paper::kRowEnd);
    }
    // Each row is written through a local cursor, its room asked for first, for the reason the
    // variants are (BuildVariants); a cell's text longer than one short copy goes in through
    // the block itself.
    constexpr std::size_t kCellRoom =
        kCellOpen.bytes.size() + kShortCell + kCellClose.bytes.size();
    const std::size_t rowRoom = kAnswerRowStart.bytes.size() + kLongestWhole +
                                kAnswerLeadEnd.bytes.size() + cells * kCellRoom +
                                kRowClose.bytes.size();
    for (std::int32_t r = 1; r <= count; ++r) {
        char* at = PutPiece(table.End(rowRoom), kAnswerRowStart);
        at = r <= 1000 ? WriteWholeIn<1, 1000>(at, static_cast<std::uint32_t>(r))
                       : WriteWhole(at, r);
        at = PutPiece(at, kAnswerLeadEnd);
        for (int i = 1; i <= taskCells; ++i) {
            at = PutPiece(at, kCellOpen);
            const std::string_view text = reader.Next();
            if (text.size() <= kShortCell &&
                reader.End() - text.data() >= static_cast<std::ptrdiff_t>(kShortCell)) {
                std::memcpy(at, text.data(), kShortCell);
                at += text.size();
            } else {
                table.MoveEnd(at);
                table.Put(text);
                at = table.End(static_cast<std::size_t>(taskCells - i) * kCellRoom +
                               kCellClose.bytes.size() + kRowClose.bytes.size());
            }
            at = PutPiece(at, kCellClose);
        }
        table.MoveEnd(PutPiece(at, kRowClose));
    }
    table.Put(paper::kTableEnd);
    table.Put(paper::kPageEnd);
    return table;
}

}  // namespace morvex
