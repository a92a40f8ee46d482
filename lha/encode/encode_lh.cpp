// The -lh5-/-lh6-/-lh7- Encoder.
//
// Input is cut into chunks of kChunk bytes. Each chunk is encoded on its
// own, given the window of history before it, into a bit stream of its own;
// the streams are joined bit-exactly in order. Chunks are independent, so
// large inputs are encoded on several threads while the caller keeps
// writing; the output does not depend on the number of threads, and an
// input of one chunk never starts a thread. Threads follow the processors
// this process may use, and memory caps them too: every chunk in flight
// holds its input (window + chunk), its output and its parser's tables, so
// the number in flight is what kEncodeBudget (encoder.h) allows at that level.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lha/common/result.h"
#include "lha/encode/bitwriter.h"
#include "lha/encode/encode_block.h"
#include "lha/encode/encode_fast.h"
#include "lha/encode/encode_lazy.h"
#include "lha/encode/encode_optimal.h"
#include "lha/encode/encoder.h"
#include "lha/sys/fs.h"

namespace lha {

namespace {

constexpr uint32_t kChunk = kWholeMax;  // 1 MiB: the history that primes each is small next to it
constexpr uint32_t kPad = 8;  // word compares read past the data
constexpr unsigned kMaxThreads = 8;

// Tuned on text and binaries (bench/bench_encode.sh).
// The default level; the maximum level is never larger than it.
LazyConfig default_config(const LhFormat& f) {
  // Chains are fuller in the wider windows: shorter walks there.
  return LazyConfig{f.dict_bits <= 13 ? 64u : 48u, kMaxMatch, 8192};
}

std::unique_ptr<ChunkEncoder> make_parser(Level level, const LhFormat& f) {
  switch (level) {
    case Level::kFast:
      return std::make_unique<FastEncoder>(f, FastConfig{32, 64, 16384});
    case Level::kDefault:
      return std::make_unique<LazyEncoder>(f, default_config(f));
    case Level::kMax:
      break;
  }
  return std::make_unique<OptimalEncoder>(f, OptimalConfig{64, kMaxMatch, 8, 1024}, default_config(f));
}


class ByteSink final : public OutStream {
 public:
  void write(const uint8_t* buf, size_t n) override { data.insert(data.end(), buf, buf + n); }
  std::vector<uint8_t> data;
};

// One chunk: its input with history in front, its parser, its output.
struct Job {
  std::vector<uint8_t> buf;
  uint32_t begin = 0, end = 0;  // the chunk within buf; before it, history
  ByteSink out;
  uint32_t tail = 0;  // bits after the last whole byte of out
  int tail_bits = 0;
  std::unique_ptr<ChunkEncoder> enc;
  std::thread thread;
  std::exception_ptr error;
  bool running = false;

  void run() {
    try {
      std::memset(buf.data() + end, 0, kPad);
      out.data.clear();
      out.data.reserve((end - begin) + (end - begin) / 8 + 4096);  // literals cost at most ~9 bits
      BitWriter bw(out);
      enc->encode_chunk(buf.data(), begin, end, bw);
      bw.end_bits(tail, tail_bits);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

class LhEncoder final : public Encoder {
 public:
  LhEncoder(const LhFormat& f, Level level, OutStream& out)
      : f_(f), level_(level), bw_(out) {
    const size_t by_memory = std::max<size_t>(1, kEncodeBudget / chunk_bytes(level));
    jobs_.resize(std::min<size_t>({fs::usable_cores(), kMaxThreads, by_memory}));
    prepare(jobs_[0], nullptr);
  }

  ~LhEncoder() override {
    for (Job& j : jobs_)
      if (j.thread.joinable()) j.thread.join();
  }

  void write(const uint8_t* in, size_t n) override {
    while (n > 0) {
      Job& j = jobs_[fill_];
      size_t take = std::min<size_t>(n, j.begin + kChunk - j.end);
      if (j.buf.size() < j.end + take + kPad)
        j.buf.resize(std::min<size_t>(std::max<size_t>(j.buf.size() * 2, j.end + take + kPad),
                                      j.begin + kChunk + kPad));
      std::memcpy(j.buf.data() + j.end, in, take);
      j.end += static_cast<uint32_t>(take);
      in += take;
      n -= take;
      if (j.end - j.begin == kChunk) next_job();
    }
  }

  void finish() override {
    Job& j = jobs_[fill_];
    if (j.end > j.begin) {
      if (in_flight_ == 0) {
        j.run();  // all of it: no thread
        collect(j);
      } else {
        submit(j);
      }
    }
    for (size_t k = 0; k < jobs_.size(); ++k) {
      Job& o = jobs_[(fill_ + 1 + k) % jobs_.size()];
      if (o.running) collect(o);
    }
    bw_.finish();
  }

  uint64_t packed_size() const override { return bw_.bytes(); }

 private:
  // Readies a job for new input, with the window before it as history.
  void prepare(Job& j, const Job* before) {
    if (!j.enc) j.enc = make_parser(level_, f_);
    uint32_t h = 0;
    if (before) {
      const uint32_t before_end = before->end;  // before may be j itself
      h = std::min(f_.window(), before_end);
      if (j.buf.size() < h + kChunk + kPad) j.buf.resize(h + kChunk + kPad);
      std::memmove(j.buf.data(), before->buf.data() + before_end - h, h);
    }
    j.begin = j.end = h;
  }

  void submit(Job& j) {
    j.running = true;
    ++in_flight_;
    if (jobs_.size() > 1) {
      try {
        j.thread = std::thread([&j] { j.run(); });
        return;
      } catch (const std::system_error&) {
        // no thread to be had: encode it here
      }
    }
    j.run();
  }

  // Appends a finished job's stream to ours.
  void collect(Job& j) {
    if (j.thread.joinable()) j.thread.join();
    if (j.running) --in_flight_;
    j.running = false;
    if (j.error) std::rethrow_exception(std::exchange(j.error, nullptr));
    bw_.put_bytes(j.out.data.data(), j.out.data.size());
    if (j.tail_bits) bw_.put(j.tail, j.tail_bits);
  }

  void next_job() {
    Job& full = jobs_[fill_];
    submit(full);
    fill_ = (fill_ + 1) % jobs_.size();
    Job& next = jobs_[fill_];
    if (next.running) collect(next);  // the oldest in flight: its turn to be written
    prepare(next, &full);
  }

  LhFormat f_;
  Level level_;
  BitWriter bw_;
  std::vector<Job> jobs_;  // a ring: jobs run in order, the one at fill_ takes input
  size_t fill_ = 0;
  size_t in_flight_ = 0;
};

LhFormat format_of(Method m) {
  switch (m) {
    case Method::kLh5: return lh_format(13);
    case Method::kLh6: return lh_format(15);
    case Method::kLh7: return lh_format(16);
    default: throw Error(kErrUnsupported, std::string("cannot compress with ") + method_name(m));
  }
}

}  // namespace

// Its input and output (~2.3 MB) and, at -lh7-, the fast level's hash
// chains; the default level's chains, carried items and split cells; the
// maximum level's tree, capped match cache, path tables and items, with its
// guard's (the default parser's tables and matches, the stream held back).
size_t chunk_bytes(Level level) {
  switch (level) {
    case Level::kFast: return 4u << 20;
    case Level::kDefault: return 6u << 20;
    case Level::kMax: break;
  }
  return 19u << 20;
}

std::unique_ptr<Encoder> make_encoder(Method m, Level level, OutStream& out) {
  return std::make_unique<LhEncoder>(format_of(m), level, out);
}

// One chunk with no history, as a Job runs it, and its stream ended as
// LhEncoder::finish ends it: the same bytes.
struct WholeEncoder::State {
  struct Sink final : OutStream {
    void write(const uint8_t* b, size_t n) override { out->insert(out->end(), b, b + n); }
    std::vector<uint8_t>* out = nullptr;
  };
  std::unique_ptr<ChunkEncoder> enc;
  std::vector<uint8_t> buf;
  Sink sink;
};

WholeEncoder::WholeEncoder(Method m, Level level) : s_(std::make_unique<State>()) {
  s_->enc = make_parser(level, format_of(m));
}

WholeEncoder::~WholeEncoder() = default;

void WholeEncoder::encode(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  if (n == 0 || n > kWholeMax) throw Error(kErrInternal, "WholeEncoder takes 1 to 1 MiB");
  State& s = *s_;
  s.buf.resize(n + kPad);
  std::memcpy(s.buf.data(), in, n);
  std::memset(s.buf.data() + n, 0, kPad);
  out.clear();
  out.reserve(n + n / 8 + 64);
  s.sink.out = &out;
  // The writer's buffer sized to the input: a large one costs its clearing.
  BitWriter bw(s.sink, std::min<size_t>(size_t{1} << 16, n + 256));
  s.enc->encode_chunk(s.buf.data(), 0, static_cast<uint32_t>(n), bw);
  bw.finish();
}

}  // namespace lha
