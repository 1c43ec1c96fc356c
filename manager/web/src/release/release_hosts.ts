// Where release content may point: the downloads base of its media URLs
// and the product website of its links. The shipped manager validates
// documents against the same values; the Wine test tree's manager reads
// others from its release settings file, and the test build's page is
// given them through its test hook.
export interface ReleaseHosts {
  downloadsBase: string; // "https://<host>", no "/" at the end
  websitePrefix: string; // "https://<host>/"
}

let hosts: ReleaseHosts = {
  downloadsBase: 'https://downloads.qzlab.com.cn',
  websitePrefix: 'https://www.qzlab.com.cn/',
};

export const releaseHosts = (): ReleaseHosts => hosts;

export function setReleaseHosts(next: Partial<ReleaseHosts>): void {
  hosts = { ...hosts, ...next };
}
