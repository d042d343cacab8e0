#pragma once

#include <boost/json/memory_resource.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

// Turns the relay's text frames into JSON objects, keeping the memory for the text and the value
// from one frame to the next, so that a run of big carts does not map fresh memory every time.
class FrameDecoder
{
public:
    // Neither block is kept beyond this size: a frame that needs more gets fresh memory.
    static constexpr std::size_t kMostKeptBytes = std::size_t{32} << 20;

    explicit FrameDecoder(std::size_t mostKeptBytes = kMostKeptBytes);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    // The object `text` holds, valid until release() or the next decode. Throws
    // std::runtime_error ("frame is not JSON: ...", "frame is not a JSON object but ...").
    // A frame under a quarter of the length of the longest since memory was last given back
    // gives the kept memory back first: small frames after a big cart keep no megabytes.
    boost::json::object &decode(QStringView text);
    // The same in two steps: the frame's text as UTF-8 (valid until release() or the next
    // frame, with the same giving back of kept memory), then the object that text holds.
    std::string_view text(QStringView text);
    boost::json::object &parse();
    // Lets go of the last frame's value and of the memory it took beyond the kept blocks.
    void release();
    // Lets go of the last frame's value and of every kept block (a quiet display keeps none).
    void giveBackKeptMemory();

    // Bytes held for the next frame: the text block and the value block.
    std::size_t keptBytes() const { return m_textBlockSize + m_valueBlockSize; }

private:
    // What the value memory takes beyond the kept block, counted.
    class Overflow : public boost::json::memory_resource
    {
    public:
        std::size_t taken = 0;

    private:
        void *do_allocate(std::size_t bytes, std::size_t align) override;
        void do_deallocate(void *p, std::size_t bytes, std::size_t align) override;
        bool do_is_equal(const boost::json::memory_resource &other) const noexcept override;
    };

    std::string_view toUtf8(QStringView text);

    std::size_t m_mostKept;
    std::unique_ptr<char[]> m_textBlock;
    std::size_t m_textBlockSize = 0;
    std::unique_ptr<unsigned char[]> m_valueBlock;
    std::size_t m_valueBlockSize = 0;
    // The longest frame, in UTF-16 units, since the kept memory was last given back.
    qsizetype m_longest = 0;

    QByteArray m_unusualText; // a frame converted on its own (too long, or a lone surrogate)
    std::string_view m_text;  // the last frame's text, in one of the blocks
    Overflow m_overflow;
    std::optional<boost::json::monotonic_resource> m_memory;
    std::optional<boost::json::value> m_frame;
};
