// Reading the parameter pair, in the predictor's order or all at once.
#include "analysis/parameters.h"

#include "common/basics.h"

// Fills a Parameters object from one data directory, opening the config first because the
// thresholds and matrices are read through it; LoadParameters runs the same start-up read and then
// reads at once what would otherwise wait for its first use.
void ReadStartupParameters(Parameters& params, const std::optional<std::string>& pchDataDir,
                           std::ostream& err) {
  if (!params.cfg.Open(pchDataDir, err)) throw Fatal{1};
  params.thr = ReadThresholds(params.cfg, err);
  params.sigDonor.Read(params.cfg, "[Signal: Human Donor]", err);
  params.sigAcceptor.Read(params.cfg, "[Signal: Human Acceptor]", err);
  params.sigAtg.Read(params.cfg, "[Signal: Vertebrate ATG]", err);
  LoadHexamerTable(params.hexamer, pchDataDir, err);
}

std::unique_ptr<Parameters> LoadParameters(const std::optional<std::string>& pchDataDir,
                                           std::ostream& err) {
  // Made on the heap, so returning the pointer does not move the object its two lazy models are
  // tied to.
  auto pParams = std::make_unique<Parameters>(err);
  ReadStartupParameters(*pParams, pchDataDir, err);
  pParams->composition.Load();
  pParams->discriminant.Load();
  pParams->assembly = ReadAssemblyParameters(pParams->cfg, err);
  pParams->coding = ReadCodingModel(pParams->cfg, err);
  pParams->sites = ReadSiteModels(pParams->cfg, err);
  return pParams;
}
