// peltari: the exon predictor's command line.
int main() { return 0; }
