/*
 * Turns each node of a folder's coder graph into a pull stream. A caller asks a stage for bytes,
 * and the stage pulls them from its inputs, which are packed byte ranges of the archive or other
 * stages. Each coder stage counts down the output size its node declares and reports Damaged when
 * its input runs dry first. LZMA and LZMA2 share one template that buffers input and drives the
 * SDK decoder, with the dictionary shrunk toward the coder's output size. Branch filters hold back
 * instructions cut at a buffer's end, and BCJ2 refills whichever input the SDK decoder names.
 * MakeCoderStream picks the stage by method and tries a parallel LZMA2 stream first when the
 * thread plan allows more than one thread.
 */
#include "launcher/archive/CoderStreams.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Bcj2.h"
#include "Bra.h"
#include "Delta.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"
#include "launcher/archive/ParallelLzma2Stream.h"

namespace {

// A request for zero bytes gets null without calling malloc, whose result for zero is
// implementation-defined.
void* Allocate(ISzAllocPtr, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void Free(ISzAllocPtr, void* address) { std::free(address); }

// Size of the input chunk each dictionary decoder buffers, and of each BCJ2 input buffer: 64 KiB.
constexpr std::size_t kCoderInputBytes = 1 << 16;
constexpr std::size_t kFilterBytes = 1 << 16;
// Floor (4 KiB) for an LZMA dictionary shrunk to its coder's output size, so a tiny output still
// gets a workable dictionary.
constexpr std::uint32_t kSmallestDictionary = 1 << 12;

// The cast is taken only when `remaining` is below a size_t capacity, so it cannot truncate.
std::size_t Smaller(std::size_t capacity, std::uint64_t remaining) {
  return remaining < capacity ? static_cast<std::size_t>(remaining) : capacity;
}

// Little-endian read. It is used for the dictionary size in LZMA properties and for a branch
// filter's start offset.
std::uint32_t Little32(const unsigned char* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads until `buffer` is full or the input ends.
DecodeStatus Fill(ByteStream& input, unsigned char* buffer, std::size_t capacity, std::size_t& filled) {
  // Short reads from a stage are joined until the buffer is full. A Read that produces 0 is the
  // end of input and is the only thing that stops the loop early, so `filled` below `capacity`
  // means the input has ended.
  filled = 0;
  while (filled < capacity) {
    std::size_t got = 0;
    DecodeStatus status = input.Read(buffer + filled, capacity - filled, got);
    if (status != DecodeStatus::Ok) return status;
    if (got == 0) break;
    filled += got;
  }
  return DecodeStatus::Ok;
}

// A window of `size` bytes at `offset` of the packed input. Once the window is used up, Read
// returns Ok with 0 produced, which is the end-of-stream signal ByteStream defines.
class PackedStream : public ByteStream {
 public:
  PackedStream(PackedInput& input, std::uint64_t offset, std::uint64_t size)
      : input_(input), offset_(offset), remaining_(size) {}

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    produced = Smaller(capacity, remaining_);
    if (produced == 0) return DecodeStatus::Ok;
    // ReadAt delivers exactly `produced` bytes or fails, so a failed read is reported as a damaged
    // archive.
    if (!input_.ReadAt(offset_, data, produced)) return DecodeStatus::Damaged;
    offset_ += produced;
    remaining_ -= produced;
    return DecodeStatus::Ok;
  }

 private:
  PackedInput& input_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
};

// A coder with one input and a known output size.
class SingleInputStream : public ByteStream {
 public:
  SingleInputStream(std::unique_ptr<ByteStream> input, std::uint64_t outputSize)
      : input_(std::move(input)), remaining_(outputSize) {}

 protected:
  std::unique_ptr<ByteStream> input_;
  std::uint64_t remaining_;
};

// Copy and Delta: the output is the input, changed in place.
class InPlaceStream : public SingleInputStream {
 public:
  InPlaceStream(std::unique_ptr<ByteStream> input, std::uint64_t outputSize, unsigned delta)
      : SingleInputStream(std::move(input), outputSize), delta_(delta) {
    Delta_Init(state_);
  }

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    produced = 0;
    // When the declared output is used up, `want` is 0 and produced stays 0, which marks the end
    // of this stage.
    std::size_t want = Smaller(capacity, remaining_);
    if (want == 0) return DecodeStatus::Ok;
    DecodeStatus status = input_->Read(data, want, produced);
    if (status != DecodeStatus::Ok) return status;
    // An input that ends while output is still owed is damaged data, not a short stream.
    if (produced == 0) return DecodeStatus::Damaged;
    // For Delta, `delta_` is the property byte plus one (1 to 256). A value of 0 means Copy, and
    // the bytes pass unchanged.
    if (delta_ != 0) Delta_Decode(state_, delta_, data, produced);
    remaining_ -= produced;
    return DecodeStatus::Ok;
  }

 private:
  unsigned delta_;  // 0: Copy
  Byte state_[DELTA_STATE_SIZE];
};

// LZMA and LZMA2 share everything but the decoder calls.
template <typename Decoder>
class DictionaryStream : public SingleInputStream {
 public:
  using SingleInputStream::SingleInputStream;
  // The state comes from Initial(), so this Free also runs on a decoder whose Allocate failed or
  // never ran.
  ~DictionaryStream() override { Decoder::Free(decoder_); }

  // Must run before Read (WithDictionary does this). SZ_ERROR_MEM becomes OutOfMemory, and any
  // other refusal, such as properties the decoder rejects, becomes Damaged.
  DecodeStatus Allocate(const CoderNode& node) {
    SRes result = Decoder::Allocate(decoder_, node);
    if (result == SZ_ERROR_MEM) return DecodeStatus::OutOfMemory;
    return result == SZ_OK ? DecodeStatus::Ok : DecodeStatus::Damaged;
  }

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    produced = 0;
    std::size_t want = Smaller(capacity, remaining_);
    while (produced < want) {
      // The input is read again only after the decoder has consumed every buffered byte. After an
      // empty read, no more reads happen, and the decoder is called with no input so it can drain
      // what it still holds.
      if (inPos_ == inLim_ && !inputEnded_) {
        DecodeStatus status = input_->Read(in_, sizeof in_, inLim_);
        if (status != DecodeStatus::Ok) return status;
        inPos_ = 0;
        inputEnded_ = inLim_ == 0;
      }
      SizeT outLength = want - produced;
      SizeT inLength = inLim_ - inPos_;
      // The last bytes of the coder's output: the stream must end exactly there.
      ELzmaFinishMode finish = outLength == remaining_ ? LZMA_FINISH_END : LZMA_FINISH_ANY;
      ELzmaStatus state;
      if (Decoder::Decode(decoder_, data + produced, &outLength, in_ + inPos_, &inLength, finish, &state) != SZ_OK) {
        return DecodeStatus::Damaged;
      }
      inPos_ += inLength;
      produced += outLength;
      remaining_ -= outLength;
      // Nothing decoded from what was there: the stream ended (or its input did) too soon.
      if (outLength == 0 && inLength == 0 &&
          (inputEnded_ || inPos_ != inLim_ || state == LZMA_STATUS_FINISHED_WITH_MARK)) {
        return DecodeStatus::Damaged;
      }
    }
    return DecodeStatus::Ok;
  }

 private:
  typename Decoder::State decoder_ = Decoder::Initial();
  // The 64 KiB buffer lives inside the object, which is why stages are built on the heap with new.
  unsigned char in_[kCoderInputBytes];
  std::size_t inPos_ = 0;
  std::size_t inLim_ = 0;
  bool inputEnded_ = false;
};

// A dictionary never needs to be larger than everything its coder outputs; a package of
// a few megabytes made with a 64 MiB dictionary then costs a few megabytes.
struct LzmaCalls {
  using State = CLzmaDec;
  static State Initial() {
    State state;
    LzmaDec_CONSTRUCT(&state);
    return state;
  }
  // LZMA properties are one byte of literal and position bits followed by a 32-bit dictionary
  // size. They are copied so the size can be rewritten without touching the archive's data.
  static SRes Allocate(State& state, const CoderNode& node) {
    unsigned char props[LZMA_PROPS_SIZE];
    std::memcpy(props, node.props, sizeof props);
    std::uint32_t dictionary = Little32(props + 1);
    // Example: a 64 MiB dictionary over 3 MiB of output is cut to 3 MiB. Over 1000 bytes of output
    // it is cut to the 4096-byte floor. A declared 2 KiB dictionary over 1000 bytes stays 2 KiB,
    // because the 4096 floor is not smaller. The cast fits because `outputSize` is below a 32-bit
    // value here.
    if (node.outputSize < dictionary) {
      std::uint32_t capped = static_cast<std::uint32_t>(node.outputSize);
      if (capped < kSmallestDictionary) capped = kSmallestDictionary;
      if (capped < dictionary) {
        for (int i = 0; i < 4; ++i) props[1 + i] = static_cast<unsigned char>(capped >> (8 * i));
      }
    }
    SRes result = LzmaDec_Allocate(&state, props, sizeof props, &kDecoderAllocator);
    // Init runs only after a successful allocation, which readies the decoder for the start of a
    // stream.
    if (result == SZ_OK) LzmaDec_Init(&state);
    return result;
  }
  static void Free(State& state) { LzmaDec_Free(&state, &kDecoderAllocator); }
  static SRes Decode(State& state, Byte* out, SizeT* outLength, const Byte* in, SizeT* inLength, ELzmaFinishMode finish,
                     ELzmaStatus* status) {
    return LzmaDec_DecodeToBuf(&state, out, outLength, in, inLength, finish, status);
  }
};

// The smallest dictionary property that still holds everything the coder outputs.
unsigned Lzma2PropFor(const CoderNode& node) {
  // The loop starts from the declared property and steps down while the next smaller property's
  // dictionary still holds the whole output. The result never exceeds the declared value and never
  // goes below 0.
  unsigned prop = node.props[0];
  while (prop > 0 && Lzma2DictionaryBytes(prop - 1) >= node.outputSize) --prop;
  return prop;
}

struct Lzma2Calls {
  using State = CLzma2Dec;
  static State Initial() {
    State state;
    Lzma2Dec_CONSTRUCT(&state);
    return state;
  }
  static SRes Allocate(State& state, const CoderNode& node) {
    // The reduced property is what the SDK allocates for, so the dictionary is no larger than the
    // output needs.
    SRes result = Lzma2Dec_Allocate(&state, static_cast<Byte>(Lzma2PropFor(node)), &kDecoderAllocator);
    if (result == SZ_OK) Lzma2Dec_Init(&state);
    return result;
  }
  static void Free(State& state) { Lzma2Dec_Free(&state, &kDecoderAllocator); }
  static SRes Decode(State& state, Byte* out, SizeT* outLength, const Byte* in, SizeT* inLength, ELzmaFinishMode finish,
                     ELzmaStatus* status) {
    return Lzma2Dec_DecodeToBuf(&state, out, outLength, in, inLength, finish, status);
  }
};

// The branch filters convert whole instructions only; an instruction cut by the end of the
// buffer waits for the next fill, and bytes left at the end of the input pass unchanged.
class BranchStream : public SingleInputStream {
 public:
  BranchStream(std::unique_ptr<ByteStream> input, const CoderNode& node)
      : SingleInputStream(std::move(input), node.outputSize), method_(node.method) {
    // Four bytes of properties give the offset of the first byte; otherwise the offset starts at
    // 0.
    if (node.propsSize == 4) pc_ = Little32(node.props);
  }

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    produced = 0;
    std::size_t want = Smaller(capacity, remaining_);
    while (produced < want) {
      // When every converted byte has been handed out, more input is converted. A refill that
      // makes nothing ready means the input ended with output still owed.
      if (pos_ == ready_) {
        DecodeStatus status = Refill();
        if (status != DecodeStatus::Ok) return status;
        if (ready_ == 0) return DecodeStatus::Damaged;
      }
      std::size_t n = Smaller(want - produced, ready_ - pos_);
      std::memcpy(data + produced, buffer_ + pos_, n);
      pos_ += n;
      produced += n;
    }
    // The count is lowered once per call, by everything copied in the loop.
    remaining_ -= produced;
    return DecodeStatus::Ok;
  }

 private:
  DecodeStatus Refill() {
    // The unconverted tail, meaning bytes past `ready_` that may hold a cut instruction, moves to
    // the front so it is converted together with the next fill. Example: with 65536 bytes held and
    // 65533 converted, 3 bytes move and up to 65533 new bytes follow them.
    std::memmove(buffer_, buffer_ + ready_, size_ - ready_);
    size_ -= ready_;
    ready_ = pos_ = 0;
    std::size_t filled = 0;
    if (!inputEnded_) {
      DecodeStatus status = Fill(*input_, buffer_ + size_, sizeof buffer_ - size_, filled);
      if (status != DecodeStatus::Ok) return status;
      size_ += filled;
      // Fill stops short only at the end of input, so a buffer left partly empty means no more
      // input will come.
      inputEnded_ = size_ < sizeof buffer_;
    }
    ready_ = static_cast<std::size_t>(Convert() - buffer_);
    // The filters take `pc_` as the position of buffer_[0]. Adding the converted count keeps the
    // next call's positions continuous.
    pc_ += static_cast<std::uint32_t>(ready_);
    // At the end of input, the tail the filter would not convert is handed out unchanged.
    if (inputEnded_) ready_ = size_;
    return DecodeStatus::Ok;
  }

  // Returns a pointer just past the last byte the filter converted. Methods outside the branch
  // filters convert nothing.
  Byte* Convert() {
    switch (method_) {
      case CoderMethod::BranchX86:
        return z7_BranchConvSt_X86_Dec(buffer_, size_, pc_, &x86State_);
      case CoderMethod::BranchPpc:
        return z7_BranchConv_PPC_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchIa64:
        return z7_BranchConv_IA64_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchArm:
        return z7_BranchConv_ARM_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchArmThumb:
        return z7_BranchConv_ARMT_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchArm64:
        return z7_BranchConv_ARM64_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchSparc:
        return z7_BranchConv_SPARC_Dec(buffer_, size_, pc_);
      case CoderMethod::BranchRiscv:
        return z7_BranchConv_RISCV_Dec(buffer_, size_, pc_);
      default:
        return buffer_;
    }
  }

  CoderMethod method_;
  std::uint32_t pc_ = 0;
  // Only the x86 filter carries state between calls; the other filters take nothing but the
  // position.
  std::uint32_t x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  alignas(8) Byte buffer_[kFilterBytes];
  std::size_t size_ = 0;   // bytes in the buffer
  std::size_t ready_ = 0;  // converted bytes at its start
  std::size_t pos_ = 0;    // of those, already handed out
  bool inputEnded_ = false;
};

class Bcj2Stream : public ByteStream {
 public:
  Bcj2Stream(std::unique_ptr<ByteStream>* inputs, std::uint64_t outputSize) : remaining_(outputSize) {
    for (unsigned i = 0; i < BCJ2_NUM_STREAMS; ++i) inputs_[i] = std::move(inputs[i]);
    Bcj2Dec_Init(&decoder_);
    for (unsigned i = 0; i < BCJ2_NUM_STREAMS; ++i) {
      // Every input buffer starts empty (start equals limit), so the first Decode stops and names
      // the stream it needs first.
      decoder_.bufs[i] = decoder_.lims[i] = Buffer(i);
    }
  }

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    std::size_t want = Smaller(capacity, remaining_);
    // The decoder writes straight into the caller's buffer, up to `want` bytes.
    decoder_.dest = data;
    decoder_.destLim = data + want;
    while (decoder_.dest != decoder_.destLim) {
      if (Bcj2Dec_Decode(&decoder_) != SZ_OK) return DecodeStatus::Damaged;
      if (decoder_.dest == decoder_.destLim) break;
      // The decoder stops only to be given more of the stream it names.
      unsigned stream = decoder_.state;
      // A state outside the input streams is not a request for input, so it is treated as damage.
      if (stream >= BCJ2_NUM_STREAMS) return DecodeStatus::Damaged;
      std::size_t filled = 0;
      DecodeStatus status = Fill(*inputs_[stream], Buffer(stream), kCoderInputBytes, filled);
      if (status != DecodeStatus::Ok) return status;
      // Call and jump targets are read four bytes at a time.
      if (BCJ2_IS_32BIT_STREAM(stream)) filled &= ~static_cast<std::size_t>(3);
      // Having nothing to give the waiting decoder means one of its inputs ended too soon.
      if (filled == 0) return DecodeStatus::Damaged;
      decoder_.bufs[stream] = Buffer(stream);
      decoder_.lims[stream] = Buffer(stream) + filled;
    }
    // The output count is taken from how far the decoder advanced `dest`.
    produced = static_cast<std::size_t>(decoder_.dest - data);
    remaining_ -= produced;
    return DecodeStatus::Ok;
  }

 private:
  Byte* Buffer(unsigned stream) { return reinterpret_cast<Byte*>(buffers_[stream]); }

  std::unique_ptr<ByteStream> inputs_[BCJ2_NUM_STREAMS];
  std::uint64_t remaining_;
  CBcj2Dec decoder_;
  // The buffers are stored as 32-bit words so each starts 4-byte aligned, and Buffer() views them
  // as bytes.
  std::uint32_t buffers_[BCJ2_NUM_STREAMS][kCoderInputBytes / 4];
};

template <typename Stream>
std::unique_ptr<ByteStream> WithDictionary(const CoderNode& node, std::unique_ptr<ByteStream> input,
                                           DecodeStatus& status) {
  // On any failure the stream is destroyed, and with it the input moved into it. The caller gets
  // null with `status` set.
  std::unique_ptr<Stream> stream(new (std::nothrow) Stream(std::move(input), node.outputSize));
  if (!stream) {
    status = DecodeStatus::OutOfMemory;
    return nullptr;
  }
  status = stream->Allocate(node);
  if (status != DecodeStatus::Ok) return nullptr;
  return stream;
}

}  // namespace

const ISzAlloc kDecoderAllocator = {Allocate, Free};

std::unique_ptr<ByteStream> MakePackedStream(PackedInput& input, std::uint64_t offset, std::uint64_t size) {
  return std::unique_ptr<ByteStream>(new (std::nothrow) PackedStream(input, offset, size));
}

std::unique_ptr<ByteStream> MakeCoderStream(const CoderNode& node, std::unique_ptr<ByteStream>* inputs,
                                            const DecodeResources& resources, DecodeStatus& status) {
  // `status` starts as Ok and changes only on a failure, which tells a null return's cause apart
  // from success.
  status = DecodeStatus::Ok;
  std::unique_ptr<ByteStream> stream;
  switch (node.method) {
    case CoderMethod::Lzma:
      return WithDictionary<DictionaryStream<LzmaCalls>>(node, std::move(inputs[0]), status);
    case CoderMethod::Lzma2: {
      // The plan is made from the declared property byte, while the parallel stream gets the
      // reduced one. If no parallel stream results, the single-threaded decoder below is built on
      // inputs[0].
      Lzma2ThreadPlan plan = PlanLzma2Threads(node.props[0], node.outputSize, resources);
      if (plan.threads > 1) stream = MakeParallelLzma2Stream(Lzma2PropFor(node), node.outputSize, inputs[0], plan);
      if (stream) return stream;
      return WithDictionary<DictionaryStream<Lzma2Calls>>(node, std::move(inputs[0]), status);
    }
    case CoderMethod::Copy:
      stream.reset(new (std::nothrow) InPlaceStream(std::move(inputs[0]), node.outputSize, 0));
      break;
    case CoderMethod::Delta:
      // The Delta distance is the property byte plus one.
      stream.reset(new (std::nothrow) InPlaceStream(std::move(inputs[0]), node.outputSize, node.props[0] + 1u));
      break;
    case CoderMethod::Bcj2:
      // BCJ2 takes the whole input array rather than only its first entry.
      stream.reset(new (std::nothrow) Bcj2Stream(inputs, node.outputSize));
      break;
    // The enum values not handled above are all branch filters.
    default:
      stream.reset(new (std::nothrow) BranchStream(std::move(inputs[0]), node));
      break;
  }
  // One check covers the three nothrow allocations above.
  if (!stream) status = DecodeStatus::OutOfMemory;
  return stream;
}
