// Go's side of the peer comparison: chain verification (x509.ParseCertificate
// of the leaf and the CA, then Verify under a root pool made once) and the
// decode of one leaf, on the chains of bench/data/peers. It prints the
// figures in the JSON form Google Benchmark writes, so run.sh reads both
// alike.
//
//	go run . -data ../../data [-benchtime 2s] [-count 5]
package main

import (
	"crypto/x509"
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"testing"
	"time"
)

type chain struct {
	name           string
	leaf, ca, root []byte
}

type result struct {
	Name       string  `json:"name"`
	RunType    string  `json:"run_type"`
	Iterations int     `json:"iterations"`
	RealTime   float64 `json:"real_time"`
	CPUTime    float64 `json:"cpu_time"`
	TimeUnit   string  `json:"time_unit"`
}

func load(dir, name string) (chain, error) {
	c := chain{name: name}
	var err error
	read := func(n string) []byte {
		if err != nil {
			return nil
		}
		var b []byte
		b, err = os.ReadFile(filepath.Join(dir, "peers", name, n+".der"))
		return b
	}
	c.leaf, c.ca, c.root = read("leaf"), read("ca"), read("root")
	return c, err
}

func verify(c chain, roots *x509.CertPool) error {
	leaf, err := x509.ParseCertificate(c.leaf)
	if err != nil {
		return err
	}
	ca, err := x509.ParseCertificate(c.ca)
	if err != nil {
		return err
	}
	intermediates := x509.NewCertPool()
	intermediates.AddCert(ca)
	_, err = leaf.Verify(x509.VerifyOptions{
		Roots:         roots,
		Intermediates: intermediates,
		KeyUsages:     []x509.ExtKeyUsage{x509.ExtKeyUsageAny},
	})
	return err
}

func measure(name string, count int, f func(b *testing.B)) []result {
	var out []result
	for i := 0; i < count; i++ {
		r := testing.Benchmark(f)
		ns := float64(r.T.Nanoseconds()) / float64(r.N)
		out = append(out, result{Name: name, RunType: "iteration", Iterations: r.N, RealTime: ns, CPUTime: ns, TimeUnit: "ns"})
	}
	return out
}

func main() {
	data := flag.String("data", "bench/data", "folder that holds peers/NAME/{root,ca,leaf}.der")
	benchtime := flag.Duration("benchtime", time.Second, "time given to each figure")
	count := flag.Int("count", 1, "repetitions of each figure (each one a result)")
	flag.Parse()
	testing.Init()
	if err := flag.Set("test.benchtime", benchtime.String()); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}

	var out []result
	for _, name := range []string{"rsa2048", "p256", "ed25519"} {
		c, err := load(*data, name)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		root, err := x509.ParseCertificate(c.root)
		if err != nil {
			fmt.Fprintln(os.Stderr, name, err)
			os.Exit(1)
		}
		roots := x509.NewCertPool()
		roots.AddCert(root)
		if err := verify(c, roots); err != nil {
			fmt.Fprintln(os.Stderr, name, "Go refuses the chain:", err)
			os.Exit(1)
		}
		out = append(out, measure("chain/"+name+"/go", *count, func(b *testing.B) {
			for i := 0; i < b.N; i++ {
				if err := verify(c, roots); err != nil {
					b.Fatal(err)
				}
			}
		})...)
		out = append(out, measure("decode/"+name+"/go", *count, func(b *testing.B) {
			for i := 0; i < b.N; i++ {
				if _, err := x509.ParseCertificate(c.leaf); err != nil {
					b.Fatal(err)
				}
			}
		})...)
	}
	enc := json.NewEncoder(os.Stdout)
	enc.SetIndent("", "  ")
	if err := enc.Encode(map[string]interface{}{"benchmarks": out}); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
