// Every LightWave object file of the Assimp library's test models (Debian's assimp-testmodels)
// is read, and its counts of layers, points, polygons, surfaces, clips and envelopes match
// those of an independent reader (tests/import/lightwave/lightwave_reference.py). The Assimp
// library's own LWO importer triangulates, splits vertices and reports no clips or
// envelopes, so of its results only the material count is compared, with the surfaces.
#include <gtest/gtest.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "LightWaveReaderTestSupport.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/ByteReader.h"
#include "support/ForeignLeaks.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Test;

// The reference's line of counts of each file.
std::map<std::string, std::string> ReferenceCounts(const std::vector<std::string>& files) {
    TempDir dir;
    std::string command = "python3 '" + std::string(QOR_TEST_SOURCE_DIR) +
                          "/import/lightwave/lightwave_reference.py' counts";
    for (const std::string& file : files) command += " '" + file + "'";
    command += " > '" + (dir / "counts.txt") + "'";
    std::map<std::string, std::string> counts;
    if (std::system(command.c_str()) != 0) return counts;
    std::istringstream lines(TempDir::Read(dir / "counts.txt"));
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        counts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return counts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

// The same line from our reader.
std::string Counts(const LightWaveObject* object) {
    if (!object) return "0";
    std::vector<std::string> points, polygons;
    for (const auto& layer : object->layers) {
        points.push_back(std::to_string(layer->points.points.size()));
        polygons.push_back(std::to_string(layer->polygons.polygons.size()));
    }
    std::ostringstream line;
    line << "1\t" << object->layers.size() << '\t' << Join(points) << '\t' << Join(polygons) << '\t'
         << object->surfaces.size() << '\t' << object->clips.size() << '\t'
         << object->envelopes.size();
    return line.str();
}

using LightWaveSampleFilesTest = LightWaveReaderTest;

TEST_F(LightWaveSampleFilesTest, EveryObjectFileMatchesTheReferenceAndAssimp) {
    const std::vector<std::string> files = SampleObjectFiles();
    if (files.empty()) GTEST_SKIP() << "no test models (assimp-testmodels)";
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const auto reference = ReferenceCounts(files);
    ASSERT_EQ(reference.size(), files.size());

    int read = 0, compared = 0;
    for (const std::string& file : files) {
        const auto object = LightWaveObjectReader::Read(std::make_unique<ByteReader>(file, true));
        EXPECT_EQ(Counts(object.get()), reference.at(file)) << file;
        if (!object) continue;
        ++read;
        ForeignLeaksIgnored ignored;
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file, 0);
        if (!scene) continue;
        EXPECT_EQ(size_t(scene->mNumMaterials), object->surfaces.size()) << file;
        ++compared;
    }
    // All but the empty file of the "invalid" folder read.
    EXPECT_EQ(read, int(files.size()) - 1);
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace QOR
