#include "launcher/archive/ParallelLzma2Stream.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "Lzma2DecMt.h"
// The SDK's threads, as its decoder's other threads: they report a failure instead of ending
// the process, and set up the stack alignment the 32-bit build's SSE code needs.
#include "Threads.h"
#include "launcher/archive/CoderGraph.h"
#include "launcher/archive/CoderStreams.h"

namespace {

constexpr std::uint64_t kSmallestBlock = 1 << 20;
constexpr std::uint64_t kLargestBlock = 1 << 28;
// Beside a block and its packed bytes, a thread holds a link of packed input being read
// (256 KiB), its probability tables and alignment slack.
constexpr std::uint64_t kThreadOverheadBytes = 320 << 10;

class ParallelLzma2Stream : public ByteStream {
 public:
  ParallelLzma2Stream(std::unique_ptr<ByteStream>& input, unsigned prop, std::uint64_t outputSize)
      : input_(std::move(input)), prop_(static_cast<Byte>(prop)), outputSize_(outputSize), remaining_(outputSize) {
    inputCall_.vt.Read = ReadInput;
    inputCall_.owner = this;
    outputCall_.vt.Write = WriteOutput;
    outputCall_.owner = this;
    progressCall_.vt.Progress = Progress;
    progressCall_.owner = this;
    Thread_CONSTRUCT(&thread_)
  }

  ~ParallelLzma2Stream() override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      cancelled_ = true;
    }
    changed_.notify_all();
    End();
  }

  // False when the decoder or its first thread cannot be had; the input is then handed back.
  bool Start(const Lzma2ThreadPlan& plan, std::unique_ptr<ByteStream>& input) {
    Lzma2DecMtProps_Init(&props_);
    props_.numThreads = plan.threads;
    props_.outBlockMax = plan.blockBytes;
    props_.inBlockMax = plan.blockBytes + plan.blockBytes / 16;
    decoder_ = Lzma2DecMt_Create(&kDecoderAllocator, &kDecoderAllocator);
    if (decoder_ != nullptr && Thread_Create(&thread_, Decode, this) == 0) return true;
    if (decoder_ != nullptr) Lzma2DecMt_Destroy(decoder_);
    decoder_ = nullptr;
    input = std::move(input_);
    return false;
  }

  DecodeStatus Read(unsigned char* data, std::size_t capacity, std::size_t& produced) override {
    produced = 0;
    std::size_t want = capacity < remaining_ ? capacity : static_cast<std::size_t>(remaining_);
    while (produced < want) {
      std::unique_lock<std::mutex> lock(lock_);
      changed_.wait(lock, [this] { return chunkLeft_ != 0 || decoded_; });
      if (chunkLeft_ == 0) {
        lock.unlock();
        DecodeStatus status = End();
        // The decoder ended, well or not, before the bytes the folder says it holds.
        return status == DecodeStatus::Ok ? DecodeStatus::Damaged : status;
      }
      const unsigned char* from = chunk_;
      std::size_t n = want - produced < chunkLeft_ ? want - produced : chunkLeft_;
      // The decoding thread waits until its chunk is taken whole: it is safe to copy unlocked.
      lock.unlock();
      std::memcpy(data + produced, from, n);
      lock.lock();
      chunk_ += n;
      chunkLeft_ -= n;
      bool taken = chunkLeft_ == 0;
      lock.unlock();
      if (taken) changed_.notify_all();
      produced += n;
    }
    remaining_ -= produced;
    // The last byte: the stream must also end right here, and its threads are no longer needed.
    if (remaining_ == 0 && want != 0) return End();
    return DecodeStatus::Ok;
  }

 private:
  template <typename Interface>
  struct Call {
    Interface vt;
    ParallelLzma2Stream* owner;
  };

  static SRes ReadInput(ISeqInStreamPtr call, void* data, size_t* size) {
    ParallelLzma2Stream& self = *reinterpret_cast<const Call<ISeqInStream>*>(call)->owner;
    std::size_t got = 0;
    DecodeStatus status = self.input_->Read(static_cast<unsigned char*>(data), *size, got);
    *size = got;
    if (status == DecodeStatus::Ok) return SZ_OK;
    self.inputStatus_ = status;
    return SZ_ERROR_READ;
  }

  // Hands the bytes to the reader and waits until it has taken them all, or stopped.
  static size_t WriteOutput(ISeqOutStreamPtr call, const void* data, size_t size) {
    ParallelLzma2Stream& self = *reinterpret_cast<const Call<ISeqOutStream>*>(call)->owner;
    if (size == 0) return 0;
    std::unique_lock<std::mutex> lock(self.lock_);
    if (self.cancelled_) return 0;
    self.chunk_ = static_cast<const unsigned char*>(data);
    self.chunkLeft_ = size;
    lock.unlock();
    self.changed_.notify_all();
    lock.lock();
    self.changed_.wait(lock, [&self] { return self.chunkLeft_ == 0 || self.cancelled_; });
    std::size_t written = size - self.chunkLeft_;
    self.chunk_ = nullptr;
    self.chunkLeft_ = 0;
    self.delivered_ += written;
    return written;
  }

  // Asked by the decoding threads between pieces of work.
  static SRes Progress(ICompressProgressPtr call, UInt64, UInt64) {
    const ParallelLzma2Stream& self = *reinterpret_cast<const Call<ICompressProgress>*>(call)->owner;
    return self.cancelled_ ? SZ_ERROR_PROGRESS : SZ_OK;
  }

  static THREAD_FUNC_DECL Decode(void* stream) {
    ParallelLzma2Stream& self = *static_cast<ParallelLzma2Stream*>(stream);
    UInt64 inProcessed = 0;
    int isMt = 0;
    // The last block must end exactly at the folder's size.
    SRes result = Lzma2DecMt_Decode(self.decoder_, self.prop_, &self.props_, &self.outputCall_.vt, &self.outputSize_, 1,
                                    &self.inputCall_.vt, &inProcessed, &isMt, &self.progressCall_.vt);
    {
      std::lock_guard<std::mutex> lock(self.lock_);
      self.result_ = result;
      self.decoded_ = true;
    }
    self.changed_.notify_all();
    return 0;
  }

  // Waits for the decoding threads to end (the SDK's workers with the decoder) and says how
  // the stream ended.
  DecodeStatus End() {
    if (Thread_WasCreated(&thread_)) Thread_Wait_Close(&thread_);
    if (decoder_ != nullptr) {
      Lzma2DecMt_Destroy(decoder_);
      decoder_ = nullptr;
    }
    if (inputStatus_ != DecodeStatus::Ok) return inputStatus_;
    if (result_ == SZ_ERROR_MEM) return DecodeStatus::OutOfMemory;
    if (result_ != SZ_OK || delivered_ != outputSize_) return DecodeStatus::Damaged;
    return DecodeStatus::Ok;
  }

  std::unique_ptr<ByteStream> input_;
  const Byte prop_;
  const UInt64 outputSize_;
  std::uint64_t remaining_;  // the reader's
  CLzma2DecMtProps props_;
  CLzma2DecMtHandle decoder_ = nullptr;
  CThread thread_;
  Call<ISeqInStream> inputCall_;
  Call<ISeqOutStream> outputCall_;
  Call<ICompressProgress> progressCall_;
  DecodeStatus inputStatus_ = DecodeStatus::Ok;  // the decoding threads', read after they end

  // Between the reader and the decoding thread that writes.
  std::mutex lock_;
  std::condition_variable changed_;
  const unsigned char* chunk_ = nullptr;
  std::size_t chunkLeft_ = 0;
  std::atomic<bool> cancelled_{false};
  bool decoded_ = false;
  SRes result_ = SZ_OK;
  std::uint64_t delivered_ = 0;
};

}  // namespace

std::uint64_t Lzma2ExpectedBlockBytes(unsigned prop) {
  std::uint64_t dictionary = Lzma2DictionaryBytes(prop);
  std::uint64_t block = dictionary * 4;
  if (block < kSmallestBlock) block = kSmallestBlock;
  if (block > kLargestBlock) block = kLargestBlock;
  if (block < dictionary) block = dictionary;
  return (block + kSmallestBlock - 1) & ~(kSmallestBlock - 1);
}

std::uint64_t Lzma2ThreadBytes(std::uint64_t blockBytes) {
  return blockBytes + blockBytes + blockBytes / 16 + kThreadOverheadBytes;
}

Lzma2ThreadPlan PlanLzma2Threads(unsigned prop, std::uint64_t outputSize, const DecodeResources& resources) {
  Lzma2ThreadPlan plan;
  std::uint64_t block = Lzma2ExpectedBlockBytes(prop);
  if (resources.threads < 2 || outputSize <= block) return plan;
  std::uint64_t threads = resources.memory / Lzma2ThreadBytes(block);
  std::uint64_t blocks = (outputSize + block - 1) / block;
  if (threads > blocks) threads = blocks;
  if (threads > resources.threads) threads = resources.threads;
  if (threads < 2) return plan;
  plan.threads = static_cast<unsigned>(threads);
  plan.blockBytes = static_cast<std::size_t>(block);
  return plan;
}

std::unique_ptr<ByteStream> MakeParallelLzma2Stream(unsigned prop, std::uint64_t outputSize,
                                                    std::unique_ptr<ByteStream>& input, const Lzma2ThreadPlan& plan) {
  std::unique_ptr<ParallelLzma2Stream> stream(new (std::nothrow) ParallelLzma2Stream(input, prop, outputSize));
  if (!stream) return nullptr;
  if (!stream->Start(plan, input)) return nullptr;
  return stream;
}
