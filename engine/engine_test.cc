// Tests of Load, Run and Close against the real ONNX Runtime library beside
// the test binary, the committed test models, and two stand-in libraries
// that fail at the entry point.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/os.h"
#include "model/frame_layout.h"
#include "testing/runtime_library.h"
#include "testing/temp_dir.h"

namespace velt::engine {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPlane = model::kPlaneBytes;
constexpr size_t kFrame = model::kFrameBytes;

std::string TestModel(std::string_view name) {
  return std::string(VELT_TEST_MODELS) + "/" + std::string(name) + ".onnx";
}

Config ModelConfig(std::string_view name, int64_t sessions = 1) {
  Config c;
  c.model_path = TestModel(name);
  c.library_path = RuntimeLibraryBeside();
  c.sessions = sessions;
  return c;
}

// Frames whose red and green planes are each one value, laid end to end.
std::vector<uint8_t> Frames(const std::vector<std::pair<uint8_t, uint8_t>>& planes) {
  std::vector<uint8_t> batch;
  batch.reserve(planes.size() * kFrame);
  for (auto [red, green] : planes) {
    batch.insert(batch.end(), kPlane, red);
    batch.insert(batch.end(), kPlane, green);
  }
  return batch;
}

// The row the "simple" test model gives for constant planes: with r and g
// the plane values / 255, its "rep" is [g, r, g, r * g] and its p_animal r,
// so the row is [1 - r, r, g, r * g].
std::vector<float> SimpleRow(uint8_t red, uint8_t green) {
  float r = static_cast<float>(red) / 255.0f;
  float g = static_cast<float>(green) / 255.0f;
  return {1.0f - r, r, g, r * g};
}

class EngineTest : public TempDirTest {
 protected:
  static void SetUpTestSuite() { PinRuntimeLibrary(); }

  std::string WriteFile(std::string_view name, std::string_view text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return os::PathText(p);
  }

  // A valid description for a model path in the temporary folder.
  std::string ModelInTemp(std::string_view stem) {
    WriteFile(std::string(stem) + ".json", R"({"rep": ["empty", "deer"], "threshold": 0.5})");
    return os::PathText(dir_ / (std::string(stem) + ".onnx"));
  }

  std::unique_ptr<Model> MustLoad(const Config& c) {
    auto m = Load(c);
    EXPECT_TRUE(m) << m.error().message;
    return m ? std::move(*m) : nullptr;
  }
};

// The text that the platform gives for the error the null-base stand-in
// leaves when its entry point is called: errno's text on POSIX, the
// system's message for GetLastError on Windows. A failed load first leaves
// another error behind, which the stand-in must replace.
std::string NullBaseErrorText(const std::string& lib, const std::string& missing_lib) {
  auto missing = os::Library::Open(missing_lib);
  EXPECT_FALSE(missing);
  const std::string before = os::LastErrorText();
  auto fake = os::Library::Open(lib);
  EXPECT_TRUE(fake) << fake.error().message;
  if (!fake) return "";
  auto entry = fake->Find("OrtGetApiBase");
  EXPECT_TRUE(entry) << entry.error().message;
  if (!entry) return "";
  using entry_fn = const void* (*)();
  EXPECT_EQ(reinterpret_cast<entry_fn>(*entry)(), nullptr);
  const std::string text = os::LastErrorText();
  EXPECT_NE(text, before);
  return text;
}

TEST_F(EngineTest, LoadFailuresAndCleanup) {
  // On Windows the loader's texts name no file, and they are the system's
  // own words, which differ between Windows and Wine: there the expected
  // texts come from the loader itself. POSIX states them.
  const bool windows = os::RuntimeLibraryName() == "onnxruntime.dll";
  std::string missing_lib = os::PathText(dir_ / "libmissing.so");
  std::string text_lib = WriteFile("libtext.so", std::string(200, 'x'));
  std::string null_base = BesideTestBinary(VELT_FAKE_ORT_NULL);
  std::string old_api = BesideTestBinary(VELT_FAKE_ORT_OLD);
  std::string missing_model = ModelInTemp("missing");
  std::string not_model = ModelInTemp("text");
  WriteFile("text.onnx", "this is not a model graph\n");
  auto loader_text = [](const std::string& lib) {
    auto opened = os::Library::Open(lib);
    EXPECT_FALSE(opened) << lib;
    return opened ? std::string() : opened.error().message;
  };
  const std::string missing_text =
      windows ? loader_text(missing_lib)
              : missing_lib + ": cannot open shared object file: No such file or directory";
  const std::string text_text = windows ? loader_text(text_lib) : text_lib + ": invalid ELF header";
  const std::string null_base_text = windows ? NullBaseErrorText(null_base, missing_lib)
                                             : std::generic_category().message(ENOEXEC);

  // The loader's own text for a library of the system without the entry point.
  const std::string system_lib = windows ? "kernel32.dll" : "libc.so.6";
  auto system = os::Library::Open(system_lib);
  ASSERT_TRUE(system) << system.error().message;
  auto no_symbol = system->Find("OrtGetApiBase");
  ASSERT_FALSE(no_symbol);

  const std::string platform = "Platform-specific initialization failed: ";
  struct {
    std::string model;
    std::string lib;
    bool coreml;
    std::string want;
  } cases[] = {
      // The description is read before the library is touched.
      {os::PathText(dir_ / "nothing.onnx"), missing_lib, false,
       "model description: open " + os::PathText(dir_ / "nothing.json") +
           ": No such file or directory"},
      {TestModel("simple"), missing_lib, false,
       "onnxruntime (" + missing_lib + "): " + platform + "Error loading ONNX shared library \"" +
           missing_lib + "\": " + missing_text},
      {TestModel("simple"), text_lib, false,
       "onnxruntime (" + text_lib + "): " + platform + "Error loading ONNX shared library \"" +
           text_lib + "\": " + text_text},
      {TestModel("simple"), system_lib, false,
       "onnxruntime (" + system_lib + "): " + platform +
           "Error finding OrtGetApiBase function in " + system_lib + ": " +
           no_symbol.error().message},
      {TestModel("simple"), null_base, false,
       "onnxruntime (" + null_base + "): " + platform +
           "Error calling OrtGetApiBase: " + null_base_text},
      {TestModel("simple"), old_api, false,
       "onnxruntime (" + old_api + "): " + platform + "Error setting ORT API base: 2"},
      {TestModel("simple"), RuntimeLibraryBeside(), true,
       "CoreML: Your platform or onnxruntime library does not support CoreML"},
      {missing_model, RuntimeLibraryBeside(), false,
       missing_model + ": could not create a session from the file: Load model from " +
           missing_model + " failed:Load model " + missing_model + " failed. File doesn't exist"},
      {not_model, RuntimeLibraryBeside(), false,
       not_model + ": could not create a session from the file: Load model from " + not_model +
           " failed:Protobuf parsing failed."},
  };
  for (const auto& c : cases) {
    Config config;
    config.model_path = c.model;
    config.library_path = c.lib;
    config.coreml = c.coreml;
    config.sessions = 3;
    auto m = Load(config);
    ASSERT_FALSE(m) << c.want;
    EXPECT_EQ(m.error().message, c.want);
    // Nothing is left behind: the next Load opens the runtime afresh.
    auto next = Load(ModelConfig("simple"));
    ASSERT_TRUE(next) << c.want << " left: " << next.error().message;
    (*next)->Close();
  }
}

TEST_F(EngineTest, CudaFailsOnACpuBuild) {
  Config c = ModelConfig("simple");
  c.gpu = true;
  c.threads = 2;
  auto m = Load(c);
  ASSERT_FALSE(m);
  const std::string& msg = m.error().message;
  EXPECT_TRUE(msg.starts_with("CUDA: ")) << msg;
  EXPECT_GT(msg.size(), 6u);
  EXPECT_NE(msg.back(), '\n') << "runtime messages are trimmed";
  EXPECT_NE(msg.back(), ' ');
  auto next = Load(ModelConfig("simple"));
  EXPECT_TRUE(next) << next.error().message;
}

TEST_F(EngineTest, SecondLoadWhileOpenFails) {
  auto first = MustLoad(ModelConfig("simple"));
  ASSERT_TRUE(first);
  Config second = ModelConfig("simple");
  second.library_path = "";
  auto m = Load(second);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, "onnxruntime (): The onnxruntime has already been initialized");
  // The open model is untouched.
  auto rows = first->Run(Frames({{64, 32}}), 1);
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ((*rows)[0], SimpleRow(64, 32));
}

// A chain opens its classifier's sessions beside the detector's, in the
// same runtime; a classifier that does not fit its graph fails the load,
// naming the classifier's graph, and leaves nothing open.
TEST_F(EngineTest, AChainHasItsClassifiersSessions) {
  {
    auto m = MustLoad(ModelConfig("chain", 2));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->classifier);
    EXPECT_EQ(m->classifier->SessionCount(), 2u);
    EXPECT_EQ(m->classifier->description.version, "crop-classifier-1");
    // RunScores gives the graph's logits as they stand: 4 of them.
    std::vector<uint8_t> frame(m->classifier->FrameBytes(), 0);
    auto rows = m->classifier->RunScores(frame, 1);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ((*rows)[0].size(), 4u);
    EXPECT_EQ((*rows)[0][0], 0.0f);  // blank's weights are zero
  }
  fs::copy_file(TestModel("chain"), dir_ / "chain.onnx");
  fs::copy_file(TestModel("crop_classifier"), dir_ / "small.onnx");
  std::ifstream in(TestModel("chain").substr(0, TestModel("chain").size() - 5) + ".json");
  std::string chain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  chain.replace(chain.find("crop_classifier.onnx"), 20, "small.onnx");
  WriteFile("chain.json", chain);
  WriteFile("small.json", R"({"rep": ["blank", "deer", "frog", "boar"], "threshold": 0.5,
      "empty": "blank", "output": {"kind": "logits"},
      "input": {"width": 32, "height": 32, "scale": 0.00392156862745098}})");
  Config bad = ModelConfig("chain");
  bad.model_path = os::PathText(dir_ / "chain.onnx");
  auto m = Load(bad);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, os::PathText(dir_ / "small.onnx") +
                                   ": input \"input\" is [?,3,64,64], the description says "
                                   "[n,3,32,32]");
  EXPECT_TRUE(MustLoad(ModelConfig("simple")));
}

TEST_F(EngineTest, FieldsAndSessionCounts) {
  struct {
    int64_t sessions;
    size_t want;
  } cases[] = {{0, 1}, {-2, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    auto m = MustLoad(ModelConfig("simple", c.sessions));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SessionCount(), c.want) << c.sessions;
    EXPECT_EQ(m->FreeSessionCount(), c.want) << c.sessions;
    EXPECT_EQ(m->description.version, "simple-1");
    EXPECT_EQ(m->description.classes, (std::vector<std::string>{"empty", "deer", "fox", "boar"}));
    EXPECT_EQ(m->description.members, (std::vector<std::string>{"r", "g", "rg"}));
    EXPECT_EQ(m->description.threshold, 0.5f);
    m->Close();
    EXPECT_EQ(m->SessionCount(), 0u);
  }
}

TEST_F(EngineTest, RunGivesRowsWithOneMinusPAnimalFirst) {
  auto m = MustLoad(ModelConfig("simple"));
  ASSERT_TRUE(m);
  // Plane values whose sums are exact in float32, so the graph's means are.
  std::vector<std::pair<uint8_t, uint8_t>> planes = {{64, 160}, {224, 0}, {0, 96}, {128, 192}};
  auto rows = m->Run(Frames(planes), 4);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), planes.size());
  for (size_t i = 0; i < planes.size(); ++i) {
    EXPECT_EQ((*rows)[i], SimpleRow(planes[i].first, planes[i].second)) << "frame " << i;
  }
  auto one = m->Run(Frames({{32, 32}}), 1);
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(*one, std::vector<std::vector<float>>{SimpleRow(32, 32)});
}

TEST_F(EngineTest, RunFailuresLeaveTheModelUsable) {
  struct {
    const char* model;
    int64_t frames;
    size_t bytes;
    std::string want;
  } cases[] = {
      {"simple", 2, kFrame, "engine: 931840 bytes for 2 frames"},
      {"simple", 1, kFrame - 1, "engine: 931839 bytes for 1 frames"},
      {"wrong_classes", 4, 4 * kFrame, "engine: graph gives 6 classes, description 5"},
      {"no_members", 1, kFrame, "Error running network: Invalid output name: p_members"},
      {"not_float", 1, kFrame, "engine: output p_animal is not a tensor of 32-bit floats"},
      {"scalar_p", 2, 2 * kFrame, "engine: graph gives 1 p_animal values for 2 frames"},
  };
  for (const auto& c : cases) {
    auto m = MustLoad(ModelConfig(c.model));
    ASSERT_TRUE(m) << c.model;
    std::vector<uint8_t> batch(c.bytes, 64);
    auto rows = m->Run(batch, c.frames);
    ASSERT_FALSE(rows) << c.model;
    EXPECT_EQ(rows.error().message, c.want) << c.model;
    EXPECT_EQ(m->FreeSessionCount(), 1u) << c.model << ": the session went back";
    // Calling again fails the same way: nothing of the first call stays.
    auto again = m->Run(batch, c.frames);
    ASSERT_FALSE(again) << c.model;
    EXPECT_EQ(again.error().message, c.want) << c.model;
  }
}

TEST_F(EngineTest, PAnimalNeedsOnlyAsManyElementsAsFrames) {
  // scalar_p gives one p_animal per batch, the mean of the frames' red.
  auto m = MustLoad(ModelConfig("scalar_p"));
  ASSERT_TRUE(m);
  auto rows = m->Run(Frames({{96, 64}}), 1);
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(*rows, std::vector<std::vector<float>>{SimpleRow(96, 64)});
}

TEST_F(EngineTest, ModelWithoutSessions) {
  Model m;
  auto rows = m.Run(Frames({{0, 0}}), 1);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message, "engine: the model has no sessions");
  m.Close();
  EXPECT_EQ(m.SessionCount(), 0u);
}

// Several tasks run batches at once; every row must match its own input.
void RunConcurrently(Model& m, int tasks, int rounds) {
  std::vector<std::string> failures(static_cast<size_t>(tasks));
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < tasks; ++t) {
      threads.emplace_back([&, t] {
        for (int k = 0; k < rounds; ++k) {
          auto red = static_cast<uint8_t>(32 * ((t + k) % 8));
          auto green = static_cast<uint8_t>(32 * ((t * 3 + k) % 8));
          auto rows = m.Run(Frames({{red, green}, {green, red}}), 2);
          std::string& f = failures[static_cast<size_t>(t)];
          if (!rows) {
            f = rows.error().message;
          } else if ((*rows)[0] != SimpleRow(red, green) || (*rows)[1] != SimpleRow(green, red)) {
            f = "wrong rows in round " + std::to_string(k);
          }
          if (!f.empty()) return;
        }
      });
    }
  }
  for (int t = 0; t < tasks; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "task " << t;
  EXPECT_EQ(m.FreeSessionCount(), m.SessionCount());
}

TEST_F(EngineTest, TwoTasksShareOneSession) {
  auto m = MustLoad(ModelConfig("simple", 1));
  ASSERT_TRUE(m);
  RunConcurrently(*m, 2, 8);
}

TEST_F(EngineTest, TasksShareThreeSessions) {
  Config c = ModelConfig("simple", 3);
  c.threads = 2;
  auto m = MustLoad(c);
  ASSERT_TRUE(m);
  RunConcurrently(*m, 2, 8);
  RunConcurrently(*m, 5, 4);
}

TEST_F(EngineTest, DemoModelSeesWarmPatches) {
  Config c = ModelConfig("velt");
  auto m = MustLoad(c);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->description.classes,
            (std::vector<std::string>{"empty", "deer", "fox", "boar", "other"}));
  // Green vegetation, then the same with a red-brown patch over a quarter.
  std::vector<uint8_t> batch = Frames({{60, 120}, {60, 120}});
  for (size_t y = 0; y < 256; ++y) {
    for (size_t x = 0; x < 455; ++x) {
      batch[kFrame + y * 910 + x] = 180;          // red
      batch[kFrame + kPlane + y * 910 + x] = 90;  // green
    }
  }
  auto rows = m->Run(batch, 2);
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_GT((*rows)[0][0], 0.9f) << "green frame reads as empty";
  EXPECT_LT((*rows)[1][0], 0.1f) << "warm patch reads as an animal";
}

TEST_F(EngineTest, BenchmarkModelRuns) {
  auto m = MustLoad(ModelConfig("bench_cnn"));
  ASSERT_TRUE(m);
  auto rows = m->Run(Frames({{10, 200}}), 1);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ((*rows)[0].size(), m->description.classes.size());
  for (float p : (*rows)[0]) {
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
  }
}

// A copy of a committed model in the temporary folder, with a description
// of its input and output made of these members.
std::string DescribedCopy(const fs::path& dir, std::string_view model, const std::string& json) {
  fs::copy_file(TestModel(model), dir / "copy.onnx", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "copy.json", std::ios::binary) << json;
  return os::PathText(dir / "copy.onnx");
}

TEST_F(EngineTest, DescribedGraphsAreCheckedWhenTheSessionIsMade) {
  const std::string det = R"("output": {"kind": "yolov5", "categories": ["animal", "person",
      "vehicle"]}, "threshold": 0.2)";
  const std::string in640 = R"("width": 640, "height": 640, "resize": "letterbox")";
  struct {
    const char* model;
    std::string json;
    std::string want;  // after "PATH: "
  } cases[] = {
      {"detector_v5", R"({"input": {)" + in640 + R"(, "layout": "nhwc"}, )" + det + "}",
       "input \"images\" is [?,3,640,640], the description says [n,640,640,3]"},
      {"detector_v5", R"({"input": {"width": 1280, "height": 1280}, )" + det + "}",
       "input \"images\" is [?,3,640,640], the description says [n,3,1280,1280]"},
      {"detector_v5", R"({"input": {"tensor": "rg", )" + in640 + "}, " + det + "}",
       "the graph has no input \"rg\" (its inputs: \"images\")"},
      {"detector_v5", R"({"input": {)" + in640 + R"(}, "output": {"tensor": "boxes",
          "kind": "yolov5", "categories": ["animal"]}, "threshold": 0.2})",
       "the graph has no output \"boxes\" (its outputs: \"output\")"},
      {"detector_v5", R"({"input": {)" + in640 + R"(, "type": "uint8"}, )" + det + "}",
       "input \"images\" takes float32, the description says uint8"},
      {"detector_v5", R"({"input": {)" + in640 + R"(}, "output": {"kind": "yolov5",
          "categories": ["animal", "person"]}, "threshold": 0.2})",
       "output \"output\" is [?,13,8], the description says [1,n,7] (yolov5 with 2 categories)"},
      {"classifier_rgb", R"({"input": {"width": 224, "height": 224}, )" + det + "}",
       "output \"logits\" is [?,4], the description says [1,n,8] (yolov5 with 3 categories)"},
      {"classifier_rgb", R"({"input": {"width": 224, "height": 224}, "output": {"kind": "logits"},
          "empty": "blank", "rep": ["blank", "deer", "fox"], "threshold": 0.5})",
       "output \"logits\" is [?,4], the description says [n,3] (logits of 3 labels)"},
  };
  for (const auto& c : cases) {
    Config config = ModelConfig(c.model);
    config.model_path = DescribedCopy(dir_, c.model, c.json);
    auto m = Load(config);
    ASSERT_FALSE(m) << c.json;
    EXPECT_EQ(m.error().message, config.model_path + ": " + c.want) << c.json;
    auto next = Load(ModelConfig("simple"));  // nothing stayed open
    ASSERT_TRUE(next) << next.error().message;
  }
}

TEST_F(EngineTest, DescribedGraphsRunWithTheirFramesAndBatchLimits) {
  auto b1 = MustLoad(ModelConfig("detector_b1"));
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1->batch_limit, 1);
  b1.reset();
  auto v5 = MustLoad(ModelConfig("detector_v5", 2));
  ASSERT_TRUE(v5);
  EXPECT_EQ(v5->batch_limit, 0);
  EXPECT_EQ(v5->FrameBytes(), size_t{3 * 640 * 640 * 4});
  EXPECT_EQ(v5->description.classes, (std::vector<std::string>{"empty", "person", "vehicle"}));
  // Two gray frames: every colour's objectness is 0, the rows are the raw output.
  std::vector<uint8_t> batch(2 * v5->FrameBytes(), 0);
  auto rows = v5->Run(batch, 2);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  ASSERT_EQ((*rows)[0].size(), size_t{13 * 8});
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ((*rows)[1][i * 8 + 4], 0.0f) << i;
  auto short_batch = v5->Run(std::span(batch.data(), batch.size() - 4), 2);
  ASSERT_FALSE(short_batch);
  EXPECT_EQ(short_batch.error().message,
            "engine: " + std::to_string(batch.size() - 4) + " bytes for 2 frames");
}

}  // namespace
}  // namespace velt::engine
