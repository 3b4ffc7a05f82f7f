// Gene models as GFF3, GTF and FASTA text, one record at a time, with IDs
// numbered across the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/gene_model.h"

enum class AnnotationFormat { kGff3, kGtf };

// The run's output texts; each Write call appends one record's part.
struct GenomeTexts {
  std::string strAnnotation;
  std::string strProteins;
  std::string strCds;
};

// The run's gene numbering: gene g<n>, mRNA g<n>.t1, exons g<n>.t1.exon<k>,
// CDS lines of one mRNA share g<n>.t1.cds (one feature on several lines).
struct GeneNumbering {
  int64_t lGenes = 0;
};

// "##gff-version 3" for GFF3; nothing for GTF.
std::string AnnotationHeader(AnnotationFormat fmt);

// One record: its "##sequence-region" line (GFF3), its genes in the order
// given, their proteins and CDS as FASTA (60 letters a line) when wanted;
// written on up to cThreads threads, the same text for any count.
void WriteRecordGenes(const std::string& strSeqId, int64_t lRecordLen,
                      const std::vector<GeneModel>& vGenes, AnnotationFormat fmt,
                      bool bProteins, bool bCds, GeneNumbering& num, GenomeTexts& out,
                      int cThreads = 1);

// A record name as a GFF3 seqid: characters outside GFF3's unescaped set as %XX.
std::string GffSeqId(const std::string& strName);

// The exon class as a word: first, internal, terminal, single.
const char* ClassName(char chClass);
