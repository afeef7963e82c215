// In-process costs of the start-up path the handshake takes: loading the
// translations, building the catalogue and encoding the metadata document.
#include <benchmark/benchmark.h>

#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "plugin/nimbrel_plugin.h"
#include "sdk/plugin/plugin.h"

namespace {

void LoadTranslations(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plugin::i18n::LoadLocale("en_US"));
}
BENCHMARK(LoadTranslations);

void BuildCatalogue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plugin::metadata::BuildCatalogue());
}
BENCHMARK(BuildCatalogue);

void EncodeMetadata(benchmark::State& state) {
  const auto catalogue = plugin::metadata::BuildCatalogue();
  plugin::NimbrelPlugin nimbrel("nimbrel", catalogue);
  for (auto _ : state) benchmark::DoNotOptimize(sdk::plugin::EncodeMetadata(nimbrel.GetMetadata()));
}
BENCHMARK(EncodeMetadata);

}  // namespace

BENCHMARK_MAIN();
